// The window shows the form model and forwards the user's actions to it.
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QScreen>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <memory>
#include <nlohmann/json.hpp>

#include "../pdf_tools.h"
#include "form/chart_styles.h"
#include "../core/loopback_http_server.h"
#include "form/chart_csv.h"
#include "form/recording_platform.h"
#include "main_window.h"
#include "qt_platform.h"
#include "window_fixture.h"

using namespace voltaris;

namespace {
// Converts through QString::fromStdString, which reads the bytes as UTF-8, so model text and
// widget text can be compared as QStrings.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// Reports whether w has the Qt class the layout table expects for its kind. Label and StatusBar
// both map to QLabel, and Panel and Page accept any non-null widget, so for those two kinds only
// existence is checked.
bool HasWidgetOfKind(QWidget* w, ControlKind kind) {
  switch (kind) {
    case ControlKind::Edit: return qobject_cast<QLineEdit*>(w) != nullptr;
    case ControlKind::Combo: return qobject_cast<QComboBox*>(w) != nullptr;
    case ControlKind::Check: return qobject_cast<QCheckBox*>(w) != nullptr;
    case ControlKind::Button: return qobject_cast<QPushButton*>(w) != nullptr;
    case ControlKind::Label:
    case ControlKind::StatusBar: return qobject_cast<QLabel*>(w) != nullptr;
    case ControlKind::Memo: return qobject_cast<QPlainTextEdit*>(w) != nullptr;
    case ControlKind::Grid: return qobject_cast<QTableWidget*>(w) != nullptr;
    case ControlKind::Trackbar: return qobject_cast<QSlider*>(w) != nullptr;
    case ControlKind::Progress: return qobject_cast<QProgressBar*>(w) != nullptr;
    case ControlKind::Pages: return qobject_cast<QTabWidget*>(w) != nullptr;
    case ControlKind::Group: return qobject_cast<QGroupBox*>(w) != nullptr;
    case ControlKind::Chart: return qobject_cast<QChartView*>(w) != nullptr;
    case ControlKind::Panel:
    case ControlKind::Page: return w != nullptr;
  }
  // Reached only for a kind value outside the enumerators handled above.
  return false;
}
// Starts the program driven by `script` (and the settings file `ini`, when given).
void StartScriptedProgram(QProcess& p, const QString& script, const QString& ini = {}) {
  // Starts from the test's own environment so the child keeps the display and paths.
  // VOLTARIS_UI_SCRIPT names the script, and VOLTARIS_INI is set only for a non-empty ini,
  // otherwise it stays as inherited.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("VOLTARIS_UI_SCRIPT"), script);
  if (!ini.isEmpty()) env.insert(QStringLiteral("VOLTARIS_INI"), ini);
  p.setProcessEnvironment(env);
  // start returns at once, so callers block with waitForFinished. The environment stays set on p,
  // so a later p.start on the same object runs with the same script variable.
  p.start(QStringLiteral(VOLTARIS_GUI), {});
}

}  // namespace

// QtTest runs each private slot as a test case and calls init before and cleanup after every one,
// so each case gets a freshly opened window from WindowFixture and never sees another case's
// state.
class WindowTest : public WindowFixture {
  Q_OBJECT

 private:

 private slots:
  void init() {
    OpenWindow();
  }

  void cleanup() { CloseWindow(); }

  // Finds each layout row's widget by object name and checks its class, then checks that it
  // mirrors the model Control for its kind. Kinds with no case below only get the existence, class
  // and hint checks.
  void everyControlOfTheLayoutIsShownWithItsValues() {
    FormModel& m = form_->Form();
    for (const LayoutRow& entry : LayoutTable()) {
      QWidget* w = window_->findChild<QWidget*>(Q(entry.name));
      QVERIFY2(w != nullptr, entry.name.c_str());
      QVERIFY2(HasWidgetOfKind(w, entry.kind), entry.name.c_str());
      const Control& c = m.Get(entry.name);
      switch (entry.kind) {
        case ControlKind::Edit:
          QCOMPARE(static_cast<QLineEdit*>(w)->text(), Q(c.Text()));
          QCOMPARE(static_cast<QLineEdit*>(w)->isEnabled(), c.Enabled());
          QCOMPARE(static_cast<QLineEdit*>(w)->placeholderText(), Q(entry.placeholder));
          break;
        case ControlKind::Combo: {
          auto* cb = static_cast<QComboBox*>(w);
          QCOMPARE(cb->count(), static_cast<int>(c.Items().size()));
          QCOMPARE(cb->currentIndex(), c.ItemIndex());
          QCOMPARE(cb->currentText(), Q(c.Text()));
          // A combo is editable exactly when its row is not a drop-down list.
          QCOMPARE(cb->isEditable(), !entry.dropDownList);
          break;
        }
        case ControlKind::Check:
          QCOMPARE(static_cast<QCheckBox*>(w)->text(), Q(c.Caption()));
          QCOMPARE(static_cast<QCheckBox*>(w)->isChecked(), c.Checked());
          break;
        case ControlKind::Button:
          QCOMPARE(static_cast<QPushButton*>(w)->text(), Q(c.Caption()));
          break;
        case ControlKind::Label:
          QCOMPARE(static_cast<QLabel*>(w)->text(), Q(c.Caption()));
          // Uses isHidden rather than isVisible, because isVisible is false whenever the window
          // itself is not shown, while isHidden reflects only the widget's own hide state.
          QCOMPARE(!w->isHidden(), c.Visible());
          break;
        case ControlKind::Group:
          QCOMPARE(static_cast<QGroupBox*>(w)->title(), Q(c.Caption()));
          break;
        case ControlKind::Page: {
          // A page's caption lives on its parent QTabWidget, found by the row's parent name. If w
          // is not one of its tabs, indexOf gives -1, tabText(-1) is empty, and the compare fails.
          auto* tabs = qobject_cast<QTabWidget*>(window_->findChild<QWidget*>(Q(entry.parent)));
          QVERIFY(tabs != nullptr);
          QCOMPARE(tabs->tabText(tabs->indexOf(w)), Q(c.Caption()));
          break;
        }
        case ControlKind::Pages:
          QCOMPARE(static_cast<QTabWidget*>(w)->currentWidget()->objectName(), Q(c.ActivePage()));
          break;
        case ControlKind::Chart:
          QCOMPARE(static_cast<QChartView*>(w)->chart()->title(), Q(m.Chart(entry.name).title));
          break;
        default:
          break;
      }
      // Only the title part of the hint becomes the tooltip, and rows without a hint are skipped.
      if (!entry.hint.empty()) QCOMPARE(w->toolTip(), Q(HintTitle(entry.hint)));
    }
    // Values fixed by the layout rather than read from the model: the speed slider's range and
    // start, the 4x4 calibration grid, the hidden sine-phase edit, and the title with its two
    // trailing spaces.
    QCOMPARE(W<QSlider>("tbSpeed")->maximum(), 150);
    QCOMPARE(W<QSlider>("tbSpeed")->value(), 100);
    QCOMPARE(W<QTableWidget>("sgCalib")->rowCount(), 4);
    QCOMPARE(W<QTableWidget>("sgCalib")->columnCount(), 4);
    // isVisibleTo the window judges visibility relative to the window, so it holds whether or not
    // the window is on screen.
    QVERIFY(!W<QLineEdit>("EdSinePhase")->isVisibleTo(window_.get()));
    QCOMPARE(window_->windowTitle(), QStringLiteral("Voltaris Battery Formation Simulator  "));
  }

  void coreWritesShowWithoutEchoAndUserEditsReachTheCore() {
    FormModel& m = form_->Form();
    int changes = 0;
    // Counts every change notification the model sends for edtFs, whatever its source.
    m.OnChange("edtFs", [&](const std::string&) { ++changes; });
    m.SetText("edtFs", "250");
    QCOMPARE(W<QLineEdit>("edtFs")->text(), QStringLiteral("250"));
    QCOMPARE(changes, 1);  // the core's own write, not an echo from the widget

    auto* edit = W<QLineEdit>("edtFs");
    edit->setFocus();
    // Selecting all first makes the first keystroke replace "250", so the model sees "7" and then
    // "75".
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("75"));
    QCOMPARE(m.Text("edtFs"), std::string("75"));
    QCOMPARE(changes, 3);  // one change per typed character

    W<QCheckBox>("chkInterp")->click();
    QVERIFY(m.Checked("chkInterp"));
    // Checks both directions: a model write moves the tab widget, and a widget change updates the
    // model's active page.
    m.SetActivePage("PcParams", "TsBezier");
    QCOMPARE(W<QTabWidget>("PcParams")->currentWidget()->objectName(), QStringLiteral("TsBezier"));
    W<QTabWidget>("PcParams")->setCurrentWidget(W<QWidget>("TsSine"));
    QCOMPARE(m.Get("PcParams").ActivePage(), std::string("TsSine"));
    // Lines are joined with a newline and no trailing one, so {"a","b"} shows as "a\nb".
    m.SetLines("MemoSimStats1", {"a", "b"});
    QCOMPARE(W<QPlainTextEdit>("MemoSimStats1")->toPlainText(), QStringLiteral("a\nb"));
    // Items are set before the index, so index 1 picks "NMC" from the new list.
    m.SetItems("cbSEI", {"LFP", "NMC"});
    m.SetItemIndex("cbSEI", 1);
    QCOMPARE(W<QComboBox>("cbSEI")->currentText(), QStringLiteral("NMC"));
  }

  // Typed characters are filtered per edit. On edCellCapAh, typing "e+x1" keeps only the "1",
  // giving "5.01". On edSeiRateBase the 'e' is accepted, giving "1e-9e". A paste goes in
  // unfiltered and appends "abc".
  void numericEditsFilterTypedCharactersButNotPasting() {
    FormModel& m = form_->Form();
    m.SetText("edCellCapAh", "5.0");
    m.SetText("edSeiRateBase", "1e-9");
    auto* cap = W<QLineEdit>("edCellCapAh");
    cap->setFocus();
    // end(false) puts the cursor at the end without selecting, so the typed keys append instead of
    // replacing.
    cap->end(false);
    QTest::keyClicks(cap, QStringLiteral("e+x1"));
    QCOMPARE(m.Text("edCellCapAh"), std::string("5.01"));
    auto* rate = W<QLineEdit>("edSeiRateBase");
    rate->setFocus();
    rate->end(false);
    QTest::keyClicks(rate, QStringLiteral("e"));
    QCOMPARE(m.Text("edSeiRateBase"), std::string("1e-9e"));

    QGuiApplication::clipboard()->setText(QStringLiteral("abc"));
    cap->setFocus();
    // The cursor is still at the end from the typing above, so the pasted text lands after "5.01".
    QTest::keySequence(cap, QKeySequence::Paste);
    QCOMPARE(m.Text("edCellCapAh"), std::string("5.01abc"));
  }

  void hintsShowTitleAsToolTipAndLongPartInTheStatusBar() {
    auto* mu = W<QLineEdit>("EdGauMu");
    QCOMPARE(mu->toolTip(), QStringLiteral("Center/Mu (0..1)"));
    // Local, scene and global positions are all (2,2). The event is sent straight to the widget,
    // so no real pointer movement is needed.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(mu, &enter);
    QCOMPARE(W<QLabel>("FStatusBar")->text(),
             QStringLiteral("Pulse center: 0.5 = mid-cycle, 0.3 = front-loaded, 0.7 = back-loaded."));
    QEnterEvent enterButton(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    // Entering another control replaces the status bar text. Here it becomes empty, so the
    // previous hint does not linger.
    QCoreApplication::sendEvent(W<QPushButton>("btnReset"), &enterButton);
    QCOMPARE(W<QLabel>("FStatusBar")->text(), QString());
  }

  void functionKeysAreSeenBeforeTheControls() {
    auto* edit = W<QLineEdit>("EdTotalMs");
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_F1);
    // platform_ records message boxes in messages and opened files in opened instead of showing or
    // launching them.
    QCOMPARE(platform_->messages.size(), size_t{1});
    // The help file is looked up in the fixture's directory, and the missing-file message carries
    // the full path.
    QCOMPARE(Q(platform_->messages[0].text),
             QStringLiteral("Help file not found: ") + dir_->filePath(QStringLiteral("Voltaris_Help.html")));

    // Once the file exists, F1 opens it rather than adding a message, so messages stays at one.
    std::ofstream(dir_->filePath(QStringLiteral("Voltaris_Help.html")).toStdString()) << "<html></html>";
    QTest::keyClick(edit, Qt::Key_F1);
    QCOMPARE(platform_->opened.size(), size_t{1});

    // Clears any selection first, so the final hasSelectedText check shows the edit did not handle
    // Ctrl+A itself.
    edit->setSelection(0, 0);
    // Ctrl+Shift+A is not the About shortcut and adds no message; plain Ctrl+A then adds the About
    // message.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(platform_->messages.size(), size_t{1});
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(platform_->messages.size(), size_t{2});
    QCOMPARE(platform_->messages[1].kind, MessageKind::About);
    QVERIFY(!edit->hasSelectedText());  // the window took Ctrl+A, not the edit
  }

  void aFailingHandlerIsShownOnce() {
    // The handler throws on click. The window must turn the FormError into exactly one Error
    // message whose text is the exception's.
    form_->Form().OnClick("btnStop", [](const std::string&) { throw FormError("Run not started"); });
    W<QPushButton>("btnStop")->click();
    QCOMPARE(platform_->messages.size(), size_t{1});
    QCOMPARE(platform_->messages[0].kind, MessageKind::Error);
    QCOMPARE(Q(platform_->messages[0].text), QStringLiteral("Run not started"));
  }

  void chartsDrawTheModelAndDoubleClickUndoesZoom() {
    ChartModel& chart = form_->Form().Chart("chI");
    SeriesModel& s = chart.AddSeries("FSerI", SeriesKind::FastLine);
    // 200000 points, x from 0 to 199.999, y a sawtooth from 0 to 0.99 in 0.01 steps: far more
    // points than the bounded drawing keeps.
    for (int i = 0; i < 200000; ++i) s.Add(i * 1e-3, (i % 100) * 0.01);
    chart.SetZoom({1, 2, 0, 1});
    // SyncCharts copies the model's series and zoom into the views; nothing is drawn from the
    // model until it runs.
    window_->SyncCharts();
    ui::ChartView* view = window_->Chart("chI");
    QVERIFY(view != nullptr);
    // Long series are drawn as a bounded min/max envelope.
    QVERIFY(view->DrawnPointCount("FSerI") > 0);
    QVERIFY(view->DrawnPointCount("FSerI") < 20000);
    // A double-click in the middle of the viewport must clear the zoom in the model itself, not
    // only in the view, so Zoom() becomes empty.
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->viewport()->rect().center());
    QVERIFY(!chart.Zoom().has_value());
  }

  // Renders through RenderChartImage without the window. Pixels that are strongly blue come from
  // the 3-pixel series in (0,0,255), and strongly red ones from the marker line in (255,0,0). The
  // thresholds leave room for antialiasing.
  void chartsRenderOffScreenWithMarkersAndRewrittenLabels() {
    ChartModel& chart = form_->Form().Chart("chT");
    SeriesModel& s = chart.AddSeries("FSerTest", SeriesKind::FastLine);
    s.color = Rgb{0, 0, 255};
    s.width = 3;
    // 31 points at x 0 to 30 with y = i % 7, so y stays between 0 and 6.
    for (int i = 0; i <= 30; ++i) s.Add(i, i % 7);
    // A fixed 0 to 30 axis with increment 5 gives labels 0, 5, ..., 30. The getAxisLabel callback
    // adds 300 to each, so "0" becomes "300" and "30" becomes "330", which is checked on the
    // window's view below.
    chart.bottom.SetFixed(0, 30);
    chart.bottom.increment = 5;
    chart.getAxisLabel = [](const std::string&, const std::string& label) {
      return std::to_string(300 + std::stoi(label));
    };
    // One marker at x = 15 with a red line of width 1 and the text "mark".
    chart.markers = {ChartMarker{15.0, Rgb{255, 0, 0}, 1, "mark", Rgb{255, 230, 230}, Rgb{128, 0, 0}, 8, 8}};
    const QImage image = ui::RenderChartImage(chart, form_->Form(), QSize(640, 360));
    QCOMPARE(image.size(), QSize(640, 360));
    QCOMPARE(image.format(), QImage::Format_RGB888);
    int blue = 0, red = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (c.blue() > 200 && c.red() < 60 && c.green() < 60) ++blue;
        if (c.red() > 200 && c.green() < 40 && c.blue() < 40) ++red;
      }
    QVERIFY(blue > 200);  // the series
    QVERIFY(red > 100);   // the marker line
    // Syncs the window's views with the flag set, so the chT view's bottom labels also pass
    // through getAxisLabel.
    window_->SyncCharts(true);
    QCOMPARE(window_->Chart("chT")->BottomLabels().first(), QStringLiteral("300"));
    QCOMPARE(window_->Chart("chT")->BottomLabels().last(), QStringLiteral("330"));
  }

  void everyChartOffersItsDataAndPictureInItsContextMenu() {
    ChartModel& chart = form_->Form().Chart("chV");
    SeriesModel& s = chart.AddSeries("FSerMenu", SeriesKind::Line);
    s.title = "Menu";
    for (int i = 0; i <= 20; ++i) s.Add(i, i * 0.5);
    // Every chart row of the layout must have a custom context menu named ChartDataMenu with its
    // three actions in this order; the triggers below rely on that order.
    for (const LayoutRow& entry : LayoutTable()) {
      if (entry.kind != ControlKind::Chart) continue;
      ui::ChartView* view = window_->Chart(entry.name);
      QVERIFY(view != nullptr);
      QCOMPARE(view->contextMenuPolicy(), Qt::CustomContextMenu);
      auto* menu = view->findChild<QMenu*>(QStringLiteral("ChartDataMenu"));
      QVERIFY(menu != nullptr);
      QCOMPARE(menu->actions().size(), 3);
      // The label ends in a Unicode ellipsis, hence fromUtf8 rather than QStringLiteral.
      QCOMPARE(menu->actions()[0]->text(), QString::fromUtf8("Export data as CSV\u2026"));
      QCOMPARE(menu->actions()[1]->text(), QStringLiteral("Copy data"));
      QCOMPARE(menu->actions()[2]->text(), QString::fromUtf8("Save image as PNG\u2026"));
    }
    const QList<QAction*> actions = window_->Chart("chV")->findChild<QMenu*>(QStringLiteral("ChartDataMenu"))->actions();
    actions[1]->trigger();
    // Copy goes to the recording platform's clipboard, not the system one, and holds exactly the
    // CSV that ChartDataCsv makes.
    QCOMPARE(platform_->clipboard, ChartDataCsv(chart));

    const std::string csv = (dir_->path() + QStringLiteral("/chV.csv")).toStdString();
    // The queued answer is what the next file dialog returns, here the export path.
    platform_->QueueDialogAnswer(csv);
    actions[0]->trigger();
    // Read in binary so the CSV is compared byte for byte, line endings included.
    std::ifstream in(csv, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    QCOMPARE(written, ChartDataCsv(chart));

    const QString png = dir_->path() + QStringLiteral("/chV.png");
    platform_->QueueDialogAnswer(png.toStdString());
    actions[2]->trigger();
    QImage image;
    QVERIFY(image.load(png, "PNG"));
    QVERIFY(image.width() >= 640 && image.height() >= 360);
    // A nullopt answer acts as a cancelled dialog: no file is written and no message is shown.
    platform_->QueueDialogAnswer(std::nullopt);  // cancelled: nothing happens
    actions[2]->trigger();
    QVERIFY(platform_->messages.empty());
  }

  void startRunsToTheEndAndFillsMemosAndCharts() {
    FormModel& m = form_->Form();
    m.SetText("edtFs", "1000");  // 1 s steps: the hour takes a few hundred ticks
    m.SetText("EdTotalMs", "60");
    m.SetActivePage("PcParams", "TsSine");
    // Moves the slider to its maximum of 150 through the widget, so the change reaches the model
    // as a user edit.
    W<QSlider>("tbSpeed")->setValue(150);
    W<QPushButton>("btnStart")->click();
    QVERIFY(form_->IsPlaying());
    // Ticks by hand instead of waiting on the real timer. The 5000 cap makes a run that never ends
    // fail the next check instead of hanging.
    for (int i = 0; i < 5000 && form_->IsPlaying(); ++i) form_->PlayTimerTick();
    QVERIFY(!form_->IsPlaying());
    window_->SyncCharts();
    // Processes pending events so queued memo and chart updates have reached the widgets before
    // they are read.
    QCoreApplication::processEvents();
    QVERIFY(!W<QPlainTextEdit>("MemoSimStats1")->toPlainText().isEmpty());
    QVERIFY(!W<QPlainTextEdit>("MemoChemMetrics")->toPlainText().isEmpty());
    QVERIFY(window_->Chart("chSim")->DrawnPointCount("FSerSimI") > 100);
    QVERIFY(window_->Chart("chI")->DrawnPointCount("FSerI") > 10);
    QVERIFY(window_->Chart("chSEI")->DrawnPointCount("FSerSEI") > 1);
    QVERIFY(platform_->messages.empty());
  }

  // Chart rasters for the report: exactly the asked size, on white, the chart's own four
  // appearance settings back afterwards; PNG bytes decoded, anything else refused.
  void platformDrawsChartRastersOnWhiteAndDecodesPng() {
    // Uses a QtPlatform of its own, so the render and decode are checked without the recording
    // platform.
    ui::QtPlatform qt;
    ChartModel& sim = form_->Form().Chart("chSim");
    // Applies DarkChart and keeps a copy of the resulting style, to show the render puts all four
    // appearance fields back.
    DarkChart(sim);
    const ChartStyle before = sim.style;
    const std::optional<RgbRaster> r = qt.RenderChartRaster(sim, form_->Form(), 1110, 334);
    QVERIFY(r.has_value());
    QCOMPARE(r->width, 1110);
    QCOMPARE(r->height, 334);
    // Tightly packed RGB with three bytes per pixel and no row padding: 1110 * 334 * 3 = 1112220
    // bytes.
    QCOMPARE(r->rgb.size(), size_t{1110 * 334 * 3});
    QCOMPARE(int(r->rgb[0]), 255);  // top-left corner: the white background
    QCOMPARE(int(r->rgb[1]), 255);
    QCOMPARE(int(r->rgb[2]), 255);
    QVERIFY(sim.style.panelColor == before.panelColor);
    QVERIFY(sim.style.backColor == before.backColor);
    QVERIFY(sim.style.backWallBrush == before.backWallBrush);
    QCOMPARE(sim.style.backWallVisible, before.backWallVisible);

    // A 40x20 picture in (10,200,30) whose top-left pixel is fully transparent. Decoding
    // composites onto white, so bytes 0 to 2 read 255 and the second pixel's bytes 3 to 5 read 10,
    // 200, 30.
    QImage picture(40, 20, QImage::Format_ARGB32);
    picture.fill(QColor(10, 200, 30));
    picture.setPixelColor(0, 0, QColor(0, 0, 0, 0));  // transparent: white on the page
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(picture.save(&buffer, "PNG"));
    const std::optional<RgbRaster> d = qt.DecodePng(png.toStdString());
    QVERIFY(d.has_value());
    QCOMPARE(d->width, 40);
    QCOMPARE(d->height, 20);
    QCOMPARE(int(d->rgb[0]), 255);
    QCOMPARE(int(d->rgb[3]), 10);
    QCOMPARE(int(d->rgb[4]), 200);
    QCOMPARE(int(d->rgb[5]), 30);
    // Both non-PNG data and empty input give nullopt instead of a raster.
    QVERIFY(!qt.DecodePng("not a picture").has_value());
    QVERIFY(!qt.DecodePng("").has_value());
  }

  // The program run by a script under the X server exports the full report: five chart
  // pictures and the artwork, checked with the Debian PDF tools.
  void scriptedWindowExportsTheReportWithChartPictures() {
    // The test is skipped, not failed, when the PDF tools are missing.
    if (!testing_pdf::HavePdfTools()) QSKIP("qpdf / poppler-utils not installed");
    const QString script = dir_->filePath(QStringLiteral("report.vs"));
    const std::string pdf = dir_->filePath(QStringLiteral("report.pdf")).toStdString();
    const QString dump = dir_->filePath(QStringLiteral("dump.json"));
    // One command per line. answer-dialog supplies the path the export's save dialog will return,
    // dump writes the program's state as JSON, and quit ends the program.
    std::ofstream(script.toStdString())
        << "set edtFs 1000\nset EdTotalMs 60\npage PcParams TsSine\nset tbSpeed 150\nclick btnStart\nrun-to-end\nwait-web 5000\n"
        << "answer-dialog " << pdf << "\nclick btnPdfExport\ndump " << dump.toStdString() << "\nquit\n";
    QProcess p;
    StartScriptedProgram(p, script);
    // waitForFinished returns false after the 120 s timeout, which fails the test instead of
    // blocking it.
    QVERIFY(p.waitForFinished(120000));
    QCOMPARE(p.exitCode(), 0);
    std::ifstream in(dump.toStdString());
    const auto d = nlohmann::json::parse(in);
    // The export opens exactly one file, the PDF itself. Any message is printed as the failure
    // text.
    QCOMPARE(d["opened"].size(), size_t{1});
    QCOMPARE(d["opened"][0].get<std::string>(), pdf);
    QVERIFY2(d["messages"].empty(), d["messages"].dump().c_str());

    const auto check = testing_pdf::Shell("qpdf --check '" + pdf + "'");
    QVERIFY2(check.code == 0, check.out.c_str());
    // The run drew its 3D profile, so the spatial SEI page is there; the 3D picture joins it
    // when the software WebGL of the X server answered the capture in time.
    QCOMPARE(testing_pdf::PdfPages(pdf), 3);
    const auto images = testing_pdf::Shell("pdfimages -list '" + pdf + "'");
    const int imageCount = testing_pdf::PdfImageCount(pdf);  // artwork + five charts + profile (+ 3D)
    QVERIFY2(imageCount == 8 || imageCount == 9, images.out.c_str());
    // Each string is a width and a height spaced as they appear in the pdfimages -list output;
    // every one must occur.
    for (const char* size : {"1110   334", "1110   310", "670   220", "330   260", "1110   320"})
      QVERIFY2(images.out.find(size) != std::string::npos, size);
    const auto text = testing_pdf::Shell("pdftotext '" + pdf + "' -");
    for (const char* t : {"Formation Waveform", "Energy & Formation Summary", "Pattern Performance vs CC/CV", "Page 1/3", "Page 3/3"})
      QVERIFY2(text.out.find(t) != std::string::npos, t);
    const std::string pages = dir_->filePath(QStringLiteral("page")).toStdString();
    // pdftoppm at 40 dpi writes page-1.png to page-3.png next to the prefix, and each must load as
    // an image.
    QCOMPARE(testing_pdf::Shell("pdftoppm -r 40 -png '" + pdf + "' '" + pages + "'").code, 0);
    QVERIFY(!QImage(QString::fromStdString(pages + "-1.png")).isNull());
    QVERIFY(!QImage(QString::fromStdString(pages + "-2.png")).isNull());
    QVERIFY(!QImage(QString::fromStdString(pages + "-3.png")).isNull());
  }

  // The program itself driven by a script under the X server: screenshot and dump.
  void scriptedWindowTakesAScreenshotAndDumps() {
    const QString script = dir_->filePath(QStringLiteral("s.vs"));
    const QString png = dir_->filePath(QStringLiteral("shot.png"));
    const QString dump = dir_->filePath(QStringLiteral("dump.json"));
    // hover puts EdGauMu's long hint in the status bar, Ctrl+A adds the About message, and both
    // show up in the dump.
    std::ofstream(script.toStdString()) << "set EdSineMax 2.75\nhover EdGauMu\nkey Ctrl+A\nscreenshot "
                                        << png.toStdString() << "\ndump " << dump.toStdString() << "\nquit\n";
    QProcess p;
    StartScriptedProgram(p, script);
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    const QImage shot(png);
    QVERIFY(!shot.isNull());
    // The screenshot covers at least 1280x700, so it holds the whole window and not a single
    // control.
    QVERIFY(shot.width() >= 1280);
    QVERIFY(shot.height() >= 700);
    std::ifstream in(dump.toStdString());
    const auto d = nlohmann::json::parse(in);
    QCOMPARE(d["controls"]["EdSineMax"]["text"].get<std::string>(), std::string("2.75"));
    QCOMPARE(d["messages"][0]["kind"].get<std::string>(), std::string("about"));
    QCOMPARE(d["controls"]["FStatusBar"]["text"].get<std::string>(),
             std::string("Pulse center: 0.5 = mid-cycle, 0.3 = front-loaded, 0.7 = back-loaded."));

    // Overwrites the same script, which p's kept environment still names. Its second line names an
    // unknown control, so the program exits with code 2 and reports the script line on stderr.
    std::ofstream(script.toStdString()) << "set EdSineMax 1\nset nothing 2\n";
    p.start(QStringLiteral(VOLTARIS_GUI), {});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 2);
    QVERIFY(p.readAllStandardError().contains("script:2: unknown control: nothing"));
  }

  // The document buttons through their widgets: a template loaded from a ".json" file shows
  // on the Custom LUT page, a failing chemistry load is reported and changes nothing.
  void documentButtonsLoadATemplateAndReportAFailingChemistry() {
    // Two files for the load dialog: a chemistry template whose LUT has two values, and a file
    // with an unexpected schema.
    const std::string tpl = dir_->filePath(QStringLiteral("tpl.json")).toStdString();
    const std::string bad = dir_->filePath(QStringLiteral("bad.hxchem")).toStdString();
    std::ofstream(tpl) << R"({"schema":"halvora.chem_template.v0","recommended":{"imin_a":1,"imax_a":3,)"
                       << R"("cycle_period_ms":400},"lut":{"values":[0,1]}})";
    std::ofstream(bad) << R"({"schema":"other"})";
    platform_->QueueDialogAnswer(tpl);
    W<QPushButton>("btnJsonLoad")->click();
    // Loading the template selects combo index 2, shows the two-point LUT in a disabled edit and
    // switches to the Custom page.
    QCOMPARE(W<QComboBox>("cbJsonType")->currentIndex(), 2);
    QCOMPARE(W<QLineEdit>("EdLUTPoints")->text(), QStringLiteral("(ZaruVed LUT loaded: 2 pts)"));
    QVERIFY(!W<QLineEdit>("EdLUTPoints")->isEnabled());
    QCOMPARE(W<QTabWidget>("PcParams")->currentWidget()->objectName(), QStringLiteral("TsCustom"));
    // The capacity is kept to prove the failing load leaves the form unchanged.
    const QString capacity = W<QLineEdit>("edCellCapAh")->text();
    platform_->QueueDialogAnswer(bad);
    W<QPushButton>("btnJsonLoad")->click();
    QCOMPARE(platform_->messages.size(), size_t{1});
    // The error names the schema it found.
    QCOMPARE(Q(platform_->messages[0].text), QStringLiteral("Chem file schema mismatch: other"));
    QCOMPARE(W<QLineEdit>("edCellCapAh")->text(), capacity);
    QCOMPARE(W<QComboBox>("cbJsonType")->currentIndex(), 2);
    // Saving a calibration under a name without extension.
    form_->Form().UserSelect("cbJsonType", 3);
    QCOMPARE(W<QComboBox>("cbJsonType")->currentText(), QStringLiteral("Cal (.hxcal)"));
    platform_->QueueDialogAnswer(dir_->filePath(QStringLiteral("rig")).toStdString());
    W<QPushButton>("btnJsonSave")->click();
    // The name given had no extension, and the saved file gets ".hxcal" appended.
    QVERIFY(QFileInfo::exists(dir_->filePath(QStringLiteral("rig.hxcal"))));
  }

  // Closed by the window manager while a run plays: the timer stops and the settings are
  // written once.
  void closingDuringARunStopsItAndWritesTheSettingsOnce() {
    const QString ini = dir_->filePath(QStringLiteral("Kelvane.ini"));
    // Set in this process, because the window under test runs in-process and reads VOLTARIS_INI
    // when it writes the settings.
    qputenv("VOLTARIS_INI", ini.toUtf8());
    form_->Form().SetText("EdTotalMs", "60");
    W<QPushButton>("btnStart")->click();
    QVERIFY(form_->IsPlaying());
    // close() goes through the close event, as a window manager's close does.
    window_->close();
    QVERIFY(!form_->IsPlaying());
    QVERIFY(QFileInfo::exists(ini));
    // Removing the file and then destroying the form shows no second write happens: the file must
    // still be absent after the short wait.
    QFile::remove(ini);
    form_->FormDestroy();
    QTest::qWait(100);
    QVERIFY(!QFileInfo::exists(ini));
    // Unset so later test cases don't write to this file.
    qunsetenv("VOLTARIS_INI");
  }

  // The program started by a script: a run playing when the script quits ends cleanly and
  // the settings name the pattern loaded; the screen check warns only below 1280x800 (run
  // once more under a 1024x768 X screen).
  void scriptedProgramQuitsDuringARunAndChecksTheScreen() {
    const QString script = dir_->filePath(QStringLiteral("run.vs"));
    const QString pattern = dir_->filePath(QStringLiteral("p.hxpat"));
    const QString dump = dir_->filePath(QStringLiteral("dump.json"));
    const QString ini = dir_->filePath(QStringLiteral("Kelvane.ini"));
    std::ofstream(pattern.toStdString()) << R"({"schema":"hx-pat-1.0"})";
    // Chooses index 1 in cbJsonType, loads the pattern through the dialog answer, starts a run,
    // ticks three times and dumps while the run still plays.
    std::ofstream(script.toStdString()) << "select cbJsonType 1\nanswer-dialog " << pattern.toStdString()
                                        << "\nclick btnJsonLoad\nclick btnStart\ntick 3\ndump "
                                        << dump.toStdString() << "\nquit\n";
    QProcess p;
    StartScriptedProgram(p, script, ini);
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    std::ifstream in(dump.toStdString());
    const auto d = nlohmann::json::parse(in);
    // FIsRunning is true at dump time, so the quit came mid-run, yet the exit was normal with code
    // 0.
    QCOMPARE(d["state"]["FIsRunning"].get<bool>(), true);
    QCOMPARE(d["state"]["iniPath"].get<std::string>(), ini.toStdString());
    QFile f(ini);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The written settings name the loaded pattern as PatPath.
    QVERIFY(f.readAll().contains(("PatPath=" + pattern.toStdString()).c_str()));

    // The expected messages depend on this process's primary screen, which is on the same X
    // display as the child.
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    const auto& messages = d["messages"];
    if (screen.width() >= 1280 && screen.height() >= 800) {
      QVERIFY2(messages.empty(), messages.dump().c_str());
    } else {
      QCOMPARE(messages.size(), size_t{1});
      QCOMPARE(messages[0]["kind"].get<std::string>(), std::string("warning"));
      // The warning uses a CRLF line break and fills in the current width and height.
      QCOMPARE(Q(messages[0]["text"].get<std::string>()),
               QStringLiteral("Voltaris requires minimum 1280x800 screen resolution.\r\nCurrent: %1x%2. "
                              "Some UI elements may be clipped.")
                   .arg(screen.width())
                   .arg(screen.height()));
    }
  }

  // The AI assistant against a loopback stand-in of the service: the answer arrives on a
  // background thread and the window's event loop hands it to the memo.
  void askShowsTheServiceAnswerInTheMemo() {
    // The server answers every request with status 200 and this body.
    testing_support::LoopbackHttpServer server(200, R"({"content":[{"type":"text","text":"Answer from the loopback"}]})");
    // Points the assistant at the server's URL with key "k".
    testing_support::ScopedAiSettings settings(server.Url(), "k", "window");
    // FormShow fills the memo's initial prompt text and colours, which are checked next.
    form_->FormShow();
    auto* memo = W<QPlainTextEdit>("memoAIResponse");
    QCOMPARE(memo->toPlainText(), QStringLiteral("Run a simulation, then click \"Analyze Results\" or type a question."));
    QCOMPARE(memo->palette().color(QPalette::Base), QColor(0xF0, 0xF8, 0xFF));
    QTest::keyClicks(W<QLineEdit>("edAIQuery"), QStringLiteral("What now?"));
    W<QPushButton>("btnAIAsk")->click();
    // Right after the click the request is still pending: the status reads Thinking... and both
    // assistant buttons are disabled.
    QCOMPARE(W<QLabel>("lblAIStatus")->text(), QStringLiteral("Thinking..."));
    QVERIFY(!W<QPushButton>("btnAIAsk")->isEnabled());
    QVERIFY(!W<QPushButton>("btnAIAnalyze")->isEnabled());
    // QTRY keeps processing events for up to 20 s, which lets the answer from the background
    // thread reach the widgets.
    QTRY_COMPARE_WITH_TIMEOUT(W<QLabel>("lblAIStatus")->text(), QStringLiteral("Done"), 20000);
    // The memo shows "Q: " and the question, a blank line, then the answer. Afterwards the query
    // edit is cleared and the server has seen exactly one request.
    QCOMPARE(memo->toPlainText(), QStringLiteral("Q: What now?\n\nAnswer from the loopback"));
    QVERIFY(W<QPushButton>("btnAIAsk")->isEnabled());
    QVERIFY(W<QLineEdit>("edAIQuery")->text().isEmpty());
    QCOMPARE(server.Requests().size(), size_t{1});
  }

  // Closing the window while a request waits for its answer: no crash, no hang.
  void closingWithARequestInFlight() {
    auto server = testing_support::LoopbackHttpServer::NeverAnswering();
    testing_support::ScopedAiSettings settings(server.Url(), "k", "window_close");
    form_->FormShow();
    W<QPushButton>("btnAIAnalyze")->click();
    // Waits until the server has received the request, so the close really happens with it in
    // flight.
    QTRY_VERIFY_WITH_TIMEOUT(!server.Requests().empty(), 10000);
    window_->close();
    // Destroys the window and then the form while the request is unanswered; the case passes if
    // neither crashes nor hangs.
    window_.reset();
    form_.reset();
  }

  // The program driven by a script waits for the answer with ai-wait.
  void scriptedWindowWaitsForTheAnswer() {
    testing_support::LoopbackHttpServer server(200, R"({"content":[{"type":"text","text":"Scripted answer"}]})");
    testing_support::ScopedAiSettings settings(server.Url(), "sk-window-secret", "window_script");
    const QString script = dir_->filePath(QStringLiteral("ai.vs"));
    const QString dump = dir_->filePath(QStringLiteral("ai.json"));
    std::ofstream(script.toStdString()) << "set edAIQuery Hello\nclick btnAIAsk\nai-wait 20000\ndump "
                                        << dump.toStdString() << "\nquit\n";
    QProcess p;
    StartScriptedProgram(p, script);
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    std::ifstream in(dump.toStdString());
    std::stringstream text;
    text << in.rdbuf();
    // The dump must not contain the API key passed to the settings.
    QVERIFY(text.str().find("sk-window-secret") == std::string::npos);
    const auto d = nlohmann::json::parse(text.str());
    QCOMPARE(d["state"]["aiStatus"].get<std::string>(), std::string("Done"));
    QCOMPARE(d["state"]["aiBusy"].get<bool>(), false);
    // The memo's lines in the dump are the question, an empty line and the answer, the same layout
    // the in-process test checks.
    QCOMPARE(d["controls"]["memoAIResponse"]["lines"].dump(), std::string(R"(["Q: Hello","","Scripted answer"])"));
  }
};

// QTEST_MAIN creates the QApplication and runs WindowTest's slots. The .moc include is needed
// because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(WindowTest)
#include "window_test.moc"
