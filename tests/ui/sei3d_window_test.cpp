// The 3D SEI page in the real window under the X server: Qt WebEngine with software
// WebGL draws the plotly surface of a finished run and hands back its PNG.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLoggingCategory>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>
#include <memory>

#include <unistd.h>

#include "automation/script_runner.h"
#include "common/debug_log.h"
#include "main_window.h"
#include "qt_messages.h"
#include "qt_platform.h"
#include "ui_script.h"
#include "web_view.h"

using namespace voltaris;

namespace {

// Evaluates `script` in the page and waits (at most `ms`) for its value.
QVariant Ask(ui::SEI3DWebView& web, const QString& script, int ms = 10000) {
  bool done = false;
  QVariant value;
  web.Evaluate(script, [&](const QVariant& v) {
    value = v;
    done = true;
  });
  QElapsedTimer t;
  t.start();
  while (!done && t.elapsed() < ms) QTest::qWait(10);
  return value;
}

// Share of pixels that are clearly coloured (not grey): the surface's colour scale.
double ColouredShare(const QImage& image) {
  const QImage img = image.convertToFormat(QImage::Format_RGB32);
  qint64 coloured = 0;
  for (int y = 0; y < img.height(); y += 2)
    for (int x = 0; x < img.width(); x += 2) {
      const QColor c = QColor::fromRgb(img.pixel(x, y));
      if (c.hsvSaturation() > 120 && c.value() > 80) ++coloured;
    }
  return static_cast<double>(coloured) / (static_cast<double>(img.width()) * img.height() / 4.0);
}

// What the page's plot shows: its title, the rows of its surface and its size.
QString PlotState(ui::SEI3DWebView& web) {
  return Ask(web, QStringLiteral("(function(){var g=document.getElementById('plot');"
                                 "if(!g||!g._fullLayout||!g.data)return '';var l=g._fullLayout;"
                                 "return (l.title&&l.title.text)+'|'+g.data[0].z.length+'|'+l.width+'x'+l.height;})()"))
      .toString();
}

std::vector<QString> gPassedOn;
void KeepPassedOn(QtMsgType, const QMessageLogContext&, const QString& message) { gPassedOn.push_back(message); }

}  // namespace

class SEI3DWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // The natural order: the run ends, then the user opens the 3D tab, which has never been
  // shown. The surface of that run fills the tab, titled with the run.
  void theTabOpenedAfterTheRunShowsTheRunsSurfaceAtTheTabsSize() {
    QTemporaryDir dir;
    ui::ScriptedQtPlatform platform;
    platform.tempDir = dir.filePath(QStringLiteral("tmp")).toStdString();
    std::filesystem::create_directories(platform.tempDir);
    TFormPreview form(platform);
    ui::MainWindow window(form, true);
    platform.SetEmbeddedBrowser(window.EmbeddedBrowser());
    form.FormCreate();
    window.resize(1600, 1000);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ui::SEI3DWebView& web = *window.EmbeddedBrowser();
    QTRY_VERIFY_WITH_TIMEOUT(web.LoadedOk(), 60000);
    // The page of this process, in a folder of its own.
    const std::string own = "VoltarisSEI3D-" + std::to_string(::getpid()) + "/";
    QVERIFY2(form.sei3d.FPlotlyTempDir.size() > own.size() &&
                 form.sei3d.FPlotlyTempDir.compare(form.sei3d.FPlotlyTempDir.size() - own.size(), own.size(), own) == 0,
             form.sei3d.FPlotlyTempDir.c_str());

    ui::WindowScriptHost host(window, form, platform);
    ScriptRunner runner(form, platform, host);
    QCOMPARE(runner.RunText("set edtFs 1000\nset EdTotalMs 20\npage PcParams TsSine\nset tbSpeed 150\n"
                            "click btnStart\nrun-to-end\n"),
             0);
    QVERIFY(form.sei3d.FSEI3DReady);
    QElapsedTimer sinceOpened;
    sinceOpened.start();
    QCOMPARE(runner.RunText("page FMidPageCtrl FTsSEI3D\n"), 0);
    const QString title = QStringLiteral("SEI Growth Surface [Sine]");
    QString state;
    // Software rendering takes its time: wait (at most a minute) for the page to show it.
    for (int i = 0; i < 6000; ++i) {
      state = PlotState(web);
      const QStringList parts = state.split(QLatin1Char('|'));
      if (parts.size() == 3 && parts[0].startsWith(title) && parts[1] == QLatin1String("120") &&
          parts[2] == QStringLiteral("%1x%2").arg(web.View()->width()).arg(web.View()->height()))
        break;
      QTest::qWait(10);
    }
    qInfo("3D tab opened after the run: \"%s\" after %lld ms (browser %dx%d)", qPrintable(state),
          static_cast<long long>(sinceOpened.elapsed()), web.View()->width(), web.View()->height());
    const QStringList parts = state.split(QLatin1Char('|'));
    QCOMPARE(parts.size(), 3);
    QVERIFY2(parts[0].startsWith(title), qPrintable(parts[0]));
    QCOMPARE(parts[1], QStringLiteral("120"));
    QCOMPARE(parts[2], QStringLiteral("%1x%2").arg(web.View()->width()).arg(web.View()->height()));
    // The tab, not a corner of it.
    const QWidget* tab = window.findChild<QWidget*>(QStringLiteral("FTsSEI3D"));
    QVERIFY(tab != nullptr);
    QVERIFY2(web.View()->width() >= tab->width() * 9 / 10, qPrintable(QStringLiteral("%1 of %2").arg(web.View()->width()).arg(tab->width())));
    QVERIFY(web.View()->height() > 300);
    const QString out = qEnvironmentVariable("VOLTARIS_SEI3D_SHOT_DIR");
    if (!out.isEmpty())
      QGuiApplication::primaryScreen()->grabWindow(window.winId()).save(out + QStringLiteral("/sei3d_tab_after_run.png"),
                                                                         "PNG");
  }

  // The browser engine's and the display plugin's diagnostics go to the debug channel;
  // other messages keep the handler that was there before.
  void qtDiagnosticsGoToTheDebugChannel() {
    std::vector<std::string> routed;
    const DebugListener before = SetDebugListener([&](const std::string& line) { routed.push_back(line); });
    gPassedOn.clear();
    const QtMessageHandler original = qInstallMessageHandler(KeepPassedOn);
    ui::RouteQtDiagnosticsToDebugChannel();
    qWarning("This plugin does not support propagateSizeHints()");
    QLoggingCategory engine("qt.webenginecontext");
    qCInfo(engine) << "GL Type: desktop";
    QLoggingCategory page("js");
    qCWarning(page) << "Uncaught ReferenceError: x is not defined";
    qWarning("A warning of the program itself");
    qInstallMessageHandler(original);
    SetDebugListener(before);
    QCOMPARE(routed.size(), size_t{3});
    QVERIFY(routed[0].find("propagateSizeHints") != std::string::npos);
    QCOMPARE(routed[1], std::string("Qt [qt.webenginecontext] GL Type: desktop"));
    QVERIFY(routed[2].rfind("Qt [js] Uncaught ReferenceError", 0) == 0);
    QCOMPARE(gPassedOn.size(), size_t{1});
    QCOMPARE(gPassedOn[0], QStringLiteral("A warning of the program itself"));
    QVERIFY(!ui::IsQtDiagnostic(QtCriticalMsg, "qt.webenginecontext", QStringLiteral("the engine failed")));
  }

  void aFinishedRunIsDrawnAsASurfaceAndCapturedAsPng() {
    QTemporaryDir dir;
    ui::ScriptedQtPlatform platform;
    platform.tempDir = dir.filePath(QStringLiteral("tmp")).toStdString();
    std::filesystem::create_directories(platform.tempDir);
    TFormPreview form(platform);
    ui::MainWindow window(form, true);
    platform.SetEmbeddedBrowser(window.EmbeddedBrowser());
    form.FormCreate();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ui::SEI3DWebView& web = *window.EmbeddedBrowser();

    // The page with its placeholder plot.
    QTRY_VERIFY_WITH_TIMEOUT(form.sei3d.FPlotlyReady, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(web.LoadedOk(), 60000);
    QCOMPARE(Ask(web, QStringLiteral("document.getElementById('plot').data[0].type")).toString(),
             QStringLiteral("surface"));
    QCOMPARE(Ask(web, QStringLiteral("typeof window.chrome.webview.postMessage")).toString(),
             QStringLiteral("function"));

    ui::WindowScriptHost host(window, form, platform);
    ScriptRunner runner(form, platform, host);
    QCOMPARE(runner.RunText("set edtFs 1000\nset EdTotalMs 20\npage PcParams TsSine\nset tbSpeed 150\n"
                            "click btnStart\nrun-to-end\n"),
             0);
    QElapsedTimer sinceEnd;
    sinceEnd.start();
    QVERIFY(form.sei3d.FSEI3DReady);
    // The page holds the run's surface: 120 time rows of 24 positions.
    const QString shape = QStringLiteral(
        "(function(){var d=document.getElementById('plot').data[0];"
        "return d.type+','+d.z.length+','+d.z[0].length+','+d.x.length+','+d.y.length;})()");
    QString got;
    for (int i = 0; i < 500 && got != QStringLiteral("surface,120,24,24,120"); ++i) {
      got = Ask(web, shape).toString();
      if (got != QStringLiteral("surface,120,24,24,120")) QTest::qWait(10);
    }
    QCOMPARE(got, QStringLiteral("surface,120,24,24,120"));
    qInfo("SEI 3D surface in the page %lld ms after the end of the run", static_cast<long long>(sinceEnd.elapsed()));

    // The report's picture: a PNG data URL posted back through the page channel.
    QElapsedTimer captureTime;
    captureTime.start();
    const std::optional<std::string> png = form.sei3d.CapturePng(30000);
    QVERIFY(png.has_value());
    qInfo("capture of the surface: %lld ms, %zu bytes", static_cast<long long>(captureTime.elapsed()), png->size());
    QImage picture;
    QVERIFY(picture.loadFromData(reinterpret_cast<const uchar*>(png->data()), static_cast<int>(png->size()), "PNG"));
    QCOMPARE(picture.size(), QSize(1100, 550));
    QVERIFY2(ColouredShare(picture) > 0.05, "the captured picture shows no coloured surface");

    // The 3D tab as the user sees it.
    QCOMPARE(runner.RunText("page FMidPageCtrl FTsSEI3D\nwait-web 3000\n"), 0);
    // The plot follows the tab's size.
    const QString size = Ask(web, QStringLiteral("(function(){var l=document.getElementById('plot')._fullLayout;"
                                                 "return l.width+'x'+l.height;})()"))
                             .toString();
    qInfo("plot size on the 3D tab: %s (browser %dx%d)", qPrintable(size), web.width(), web.height());
    QCOMPARE(size, QStringLiteral("%1x%2").arg(web.View()->width()).arg(web.View()->height()));
    auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("FMidPageCtrl"));
    QVERIFY(tabs != nullptr);
    QCOMPARE(tabs->currentWidget()->objectName(), QStringLiteral("FTsSEI3D"));
    const QString out = qEnvironmentVariable("VOLTARIS_SEI3D_SHOT_DIR");
    if (!out.isEmpty()) {
      // From the X server: the browser's GL drawing is not in a widget grab.
      QGuiApplication::primaryScreen()->grabWindow(window.winId()).save(out + QStringLiteral("/sei3d_tab.png"), "PNG");
      window.grab().save(out + QStringLiteral("/sei3d_tab_widgets.png"), "PNG");
      picture.save(out + QStringLiteral("/sei3d_capture.png"), "PNG");
    }
    QVERIFY(window.findChild<QWidget*>(QStringLiteral("lblSEI3DInfo"))->isHidden());
    QCOMPARE(form.Form().Get("MemoSimStats1").Lines().empty(), false);
    QVERIFY(platform.messages.empty());
  }
};

int main(int argc, char** argv) {
  ui::PrepareWebEngineEnvironment();
  QApplication app(argc, argv);
  SEI3DWindowTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "sei3d_window_test.moc"
