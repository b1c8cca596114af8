/*
 * Builds the PDF report of the last finished run and opens it. RememberRunInputs snapshots the
 * entry texts when a run starts; until it has run once, RunInputText reads the live controls
 * instead. btnPdfExportClick drives the whole export: it checks that metrics exist, makes one 3D
 * capture, builds the comparison rows and the completed metrics record, shows the save dialog,
 * makes white-theme chart copies, then calls the exporter and opens the file. The copies stay
 * alive in TPrintCharts.owned for as long as the export call uses the pointers in `charts`.
 */
#include "report/report_export.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <ctime>

#include "common/numbers.h"
#include "report/pdf_writer.h"
#include "window/form_preview.h"

namespace voltaris {

namespace {

// The text of a memo as one string: every line followed by CR LF.
std::string MemoText(const FormModel& form, std::string_view name) {
  std::string text;
  for (const std::string& line : form.Get(name).Lines()) {
    text += line;
    text += "\r\n";
  }
  return text;
}

std::string TrimText(std::string_view s) {
  // Strips every byte at or below a space from both ends; an all-blank input gives "". The
  // unsigned cast keeps UTF-8 bytes 0x80 and up from being read as negative and trimmed.
  size_t a = 0, b = s.size();
  while (a < b && static_cast<unsigned char>(s[a]) <= ' ') ++a;
  while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ') --b;
  return std::string(s.substr(a, b - a));
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  // The length check comes first, so std::equal never reads past the end of `b`; case is folded
  // byte by byte with std::tolower.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The comparison row a pattern type belongs to: the pattern documents name the sine and
// CC-CV patterns "sinusoidal" and "cc_cv", the table calls their rows "Sine" and "CC/CV".
std::string RowNameOfType(const std::string& type) {
  // All four spellings match without regard to case, so "CC_CV" also maps to "CC/CV"; any other
  // type is returned unchanged.
  for (const char* cccv : {"cc_cv", "cccv", "cc-cv", "cc/cv"})
    if (EqualsNoCase(type, cccv)) return "CC/CV";
  if (EqualsNoCase(type, "sinusoidal")) return "Sine";
  return type;
}

// Light colours made for a dark chart, darkened for white paper: the hue is kept and the
// brightness brought down to where a line or a label reads on white.
Rgb OnWhite(const Rgb& c, double maxLuma) {
  // Rec. 601 luma scaled to 0..1. For yellow (255,255,0), luma = 0.886; with maxLuma 0.40, k =
  // 0.4515, giving (115,115,0). Colours already at or below the limit, including black, return
  // before any division.
  const double luma = (0.299 * c.r + 0.587 * c.g + 0.114 * c.b) / 255.0;
  if (luma <= maxLuma) return c;
  const double k = maxLuma / luma;
  return Rgb{static_cast<uint8_t>(std::lround(c.r * k)), static_cast<uint8_t>(std::lround(c.g * k)),
             static_cast<uint8_t>(std::lround(c.b * k))};
}

void PrintAxis(AxisModel& a) {
  constexpr Rgb kDarkText{40, 40, 40};
  // Titles and labels that have a colour are darkened to luma 0.40, else set to dark grey; line
  // and grid colours are replaced in every case.
  a.titleColor = a.titleColor ? OnWhite(*a.titleColor, 0.40) : kDarkText;
  a.labelColor = a.labelColor ? OnWhite(*a.labelColor, 0.40) : kDarkText;
  a.lineColor = Rgb{110, 110, 110};
  a.gridColor = Rgb{222, 222, 222};
}

// Points of a series limited to lo..hi; true when any point was cut.
bool ClampSeries(SeriesModel& s, double lo, double hi) {
  bool cut = false;
  // The copy keeps the series settings and only its points are rebuilt. Non-finite y values skip
  // the clamp and pass through as they are.
  SeriesModel clamped = s;
  clamped.Clear();
  clamped.Reserve(s.Count());
  for (size_t i = 0; i < s.Count(); ++i) {
    const double y = s.Y(i);
    const double c = std::isfinite(y) ? std::clamp(y, lo, hi) : y;
    cut = cut || c != y;
    clamped.Add(s.X(i), c);
  }
  s = std::move(clamped);
  return cut;
}

}  // namespace

const std::vector<std::string>& TReportExport::RunInputControls() {
  static const std::vector<std::string> kControls = {
      "edtVsteps", "edtIStep",  "edtVRU",     "edtVRD",      "edtRU",      "edtRD",
      "EdSineMin", "EdSineMax", "EdSineF",    "edtVmax",     "edCellNomV", "edCellCapAh",
      "edCellRint", "edCellMass", "edCellCp", "edtR0"};
  return kControls;
}

// Only controls found on the form are stored, and the earlier snapshot is dropped first.
void TReportExport::RememberRunInputs() {
  FormModel& f = w_.Form();
  runInputs_.clear();
  for (const std::string& name : RunInputControls())
    if (f.Find(name) != nullptr) runInputs_[name] = f.Text(name);
  haveRunInputs_ = true;
}

std::string TReportExport::RunInputText(const std::string& control) const {
  // Once a snapshot exists, a control missing from it gives "", even if the control now exists.
  if (haveRunInputs_) {
    const auto it = runInputs_.find(control);
    return it != runInputs_.end() ? it->second : std::string();
  }
  FormModel& f = w_.Form();
  return f.Find(control) != nullptr ? f.Text(control) : std::string();
}

double TReportExport::RunInputNumber(const std::string& control, double fallback) const {
  return SafeStrToF(RunInputText(control), fallback);
}

std::unique_ptr<ChartModel> TReportExport::PrintCopy(const ChartModel& src) {
  // The chart is flattened for print (no 3D, no zoom). Each series is copied whole, then its
  // colours are darkened to luma 0.55, lighter than the 0.40 used for axis texts.
  auto c = std::make_unique<ChartModel>(src.Name(), src.title);
  c->legendVisible = src.legendVisible;
  c->view3D = false;
  c->zoomAllowed = false;
  c->style = src.style;
  c->bottom = src.bottom;
  c->left = src.left;
  c->right = src.right;
  c->customAxes = src.customAxes;
  c->markers = src.markers;
  c->afterDraw = src.afterDraw;
  c->getAxisLabel = src.getAxisLabel;
  for (const auto& sp : src.Series()) {
    SeriesModel& s = c->AddSeries(sp->name, sp->kind);
    s = *sp;
    if (s.color) s.color = OnWhite(*s.color, 0.55);
    if (s.brush) s.brush = OnWhite(*s.brush, 0.55);
  }
  // White paper: dark title, legend and axis texts, light grid.
  ChartStyle& st = c->style;
  st.dark = false;
  st.panelColor = st.backColor = st.backWallBrush = Rgb{255, 255, 255};
  st.backWallVisible = false;
  st.titleColor = Rgb{32, 32, 32};
  if (st.legendColor) st.legendColor = Rgb{40, 40, 40};
  for (AxisModel* a : {&c->bottom, &c->left, &c->right}) PrintAxis(*a);
  for (AxisModel& a : c->customAxes) PrintAxis(a);
  c->Invalidate();
  return c;
}

TReportExport::TPrintCharts TReportExport::PrintCharts() const {
  TPrintCharts out;
  FormModel& form = w_.Form();
  // A chart the form lacks gives nullptr, so its report slot stays empty; a found chart is owned
  // by `out`.
  const auto copy = [&](const char* name) -> ChartModel* {
    const ChartModel* chart = form.FindChart(name);
    if (chart == nullptr) return nullptr;
    out.owned.push_back(PrintCopy(*chart));
    return out.owned.back().get();
  };
  // The reference waves as the run applied them: limited to the current limits.
  const double lo = w_.IminLim, hi = w_.ImaxLim;
  // Clamping happens only with two finite limits and hi > lo.
  const bool limits = std::isfinite(lo) && std::isfinite(hi) && hi > lo;
  if (ChartModel* wave = copy("chWave")) {
    bool cut = false;
    // ClampSeries sits on the left so it runs for every series even after an earlier cut; putting
    // `cut` first would skip the rest.
    for (const auto& s : wave->Series()) cut = (limits && ClampSeries(*s, lo, hi)) || cut;
    if (cut) {
      wave->left.SetAutomatic();
      // With limits -5 and 5, the title gains " (limited to the current limits -5.00..5.00 A)".
      wave->title = (wave->title.empty() ? std::string("Reference wave") : wave->title) +
                    " (limited to the current limits " + pdf::FF(lo, 2) + ".." + pdf::FF(hi, 2) + " A)";
    }
    out.charts.waveform = wave;
  }
  if (ChartModel* sim = copy("chSim")) {
    // Only the reference series is clamped here, and the title is left unchanged.
    if (SeriesModel* ref = sim->FindSeries("FSerSimRef"); ref != nullptr && limits) ClampSeries(*ref, lo, hi);
    out.charts.simulation = sim;
  }
  // The SEI chart over the whole run (the window shows the last 30 s of it while it plays).
  if (ChartModel* sei = copy("chSEI")) {
    const std::vector<double>& seiNm = w_.FSimOut.SEI_nm;
    // A zero or negative output rate falls back to the chemistry rate.
    const double fs = w_.FSimOutFs > 0 ? w_.FSimOutFs : w_.FChemFs;
    SeriesModel* thickness = sei->FindSeries("FSerSEI");
    // At least two samples are needed so the fixed time axis below has a nonzero span.
    if (thickness != nullptr && seiNm.size() > 1 && fs > 0 && std::isfinite(fs)) {
      SeriesModel* rate = sei->FindSeries("FSerSEIRate");
      thickness->Clear();
      thickness->Reserve(seiNm.size());
      if (rate != nullptr) {
        rate->Clear();
        rate->Reserve(seiNm.size());
      }
      for (size_t i = 0; i < seiNm.size(); ++i) {
        const double t = static_cast<double>(i) / fs;
        thickness->Add(t, seiNm[i]);
        // Rate as a finite difference per second: at 10 Hz, 2.00 then 2.03 nm gives 0.3 nm/s at t
        // = 0.1 s. The rate series has no point at t = 0.
        if (rate != nullptr && i > 0) rate->Add(t, (seiNm[i] - seiNm[i - 1]) * fs);
      }
      sei->getAxisLabel = nullptr;  // times from the start of the run, not of a live window
      // For example, 601 samples at 10 Hz give an axis from 0 to 60 s.
      sei->bottom.SetFixed(0.0, static_cast<double>(seiNm.size() - 1) / fs);
      sei->bottom.title = "Time (s)";
      sei->left.SetAutomatic();
      sei->right.SetAutomatic();
    }
    out.charts.sei = sei;
  }
  out.charts.ocv = copy("chOCV");
  out.charts.temperature = copy("chT");
  // Both an unset hook and a nullptr result leave profile3D empty.
  if (profileChart) {
    if (const ChartModel* prof = profileChart()) {
      out.owned.push_back(PrintCopy(*prof));
      out.charts.profile3D = out.owned.back().get();
    }
  }
  return out;
}

void TReportExport::AttachHandlers() {
  w_.Form().OnClick("btnPdfExport", [this](const std::string& sender) { btnPdfExportClick(sender); });
}

std::string TReportExport::ProposedFileName() {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  // localtime_r fills `local` from the current time, and strftime writes the 13-character
  // "%Y%m%d_%H%M" stamp into the 32-byte buffer.
  localtime_r(&t, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d_%H%M", &local);
  return std::string("Voltaris_Report_") + buf;
}

std::vector<TPatternResult> TReportExport::ComparisonRows() const {
  const TPdfMetrics& m = w_.FLastMetrics;
  double sei = m.SEI_nm, ce1 = m.CE1_pct, tMin = m.t_done_min;
  // A valid stored CC-CV result replaces the current run as the baseline for every row.
  if (w_.FBaseline_valid) {
    sei = w_.FBaseline_SEI_nm;
    ce1 = w_.FBaseline_CE1_pct;
    tMin = w_.FBaseline_t_min;
  }
  // The CC/CV row carries the CC-CV run's own energy once there is one.
  const double wh = w_.FBaseline_valid ? w_.FBaseline_E_Wh : m.E_Wh;
  struct Fraction {
    const char* name;
    double sei, ce1, t, wh;
  };
  // SEI, time and energy are multiplied by these fractions, while CE1 adds percentage points. With
  // a baseline of 20 nm and 88 %, the Sine row gets 13.6 nm and 90.2 %.
  static constexpr Fraction kRows[] = {{"Sine", 0.68, 2.2, 0.65, 0.93},
                                       {"Triangle", 0.64, 2.5, 0.61, 0.91},
                                       {"Superpulse", 0.62, 2.6, 0.60, 0.89},
                                       {"Gaussian", 0.61, 2.7, 0.59, 0.88}};
  std::vector<TPatternResult> rows;
  rows.push_back({"CC/CV", sei, ce1, tMin, wh, false});
  for (const Fraction& f : kRows) rows.push_back({f.name, sei * f.sei, ce1 + f.ce1, tMin * f.t, wh * f.wh, false});

  // Only the first row whose name matches takes the run's own values; a type matching no row
  // leaves every row inactive. SEI and energy come from FLastMetrics, CE1 and time from FSimOut,
  // with seconds divided by 60.
  const std::string active = RowNameOfType(w_.FLastPatType);
  for (TPatternResult& r : rows)
    if (EqualsNoCase(r.Name, active)) {
      r.IsActive = true;
      r.SEI_nm = m.SEI_nm;
      r.CE1_pct = w_.FSimOut.CE1_pct;
      r.t_min = w_.FSimOut.t_done_s / 60.0;
      r.E_Wh = m.E_Wh;
      break;
    }
  return rows;
}

TPdfMetrics TReportExport::CompletedMetrics() const {
  const FormModel& f = w_.Form();
  TPdfMetrics m = w_.FLastMetrics;
  m.VStepText = RunInputText("edtVsteps");
  m.IStepText = RunInputText("edtIStep");
  m.VRampUpS = RunInputNumber("edtVRU", 0);
  m.VRampDnS = RunInputNumber("edtVRD", 0);
  m.IRampUpS = RunInputNumber("edtRU", 0);
  m.IRampDnS = RunInputNumber("edtRD", 0);
  // EnergyMemo joins the two memos directly; SimStatsMemo puts one more CR LF between them.
  const std::string stats1 = MemoText(f, "MemoSimStats1"), stats2 = MemoText(f, "MemoSimStats2");
  m.EnergyMemo = stats1 + stats2;
  m.SimStatsMemo = stats1 + "\r\n" + stats2;
  m.Freq_Hz = RunInputNumber("EdSineF", 0);
  m.Duty_pct = 0;
  m.V_min_V = w_.FChemP.Vmin;
  m.ChemMemo = MemoText(f, "MemoChemMetrics");
  const std::string ai = MemoText(f, "memoAIResponse");
  const std::string aiTrimmed = TrimText(ai);
  // A blank memo or the unchanged placeholder means no AI text; any other text is kept untrimmed.
  m.AIAnalysis = aiTrimmed.empty() || aiTrimmed == kAIPlaceholder ? std::string() : ai;
  m.AIPattern = w_.GChem ? w_.FLastPatType : std::string();
  // I-min, I-max, V-max and the temperatures are the run's, as the run metrics set them.
  m.Vnom_V = RunInputNumber("edCellNomV", 3.2);
  m.CapAh = RunInputNumber("edCellCapAh", 5.0);
  m.Rint_mOhm = RunInputNumber("edCellRint", 18);
  m.Mass_g = RunInputNumber("edCellMass", 70);
  m.HeatCap_JpgK = RunInputNumber("edCellCp", 0.9);
  // The entry is in ohms and the record in milliohms, so 0.01 becomes 10.
  m.R0_mOhm = RunInputNumber("edtR0", 0.01) * 1000.0;
  return m;
}

std::optional<RgbRaster> TReportExport::Capture3DBitmap() {
  // Nothing is returned when the hook is unset, the PNG is missing or empty, or decoding gives no
  // valid raster.
  if (!capture3D) return std::nullopt;
  const std::optional<std::string> png = capture3D();
  if (!png || png->empty()) return std::nullopt;
  std::optional<RgbRaster> bitmap = w_.Platform().DecodePng(*png);
  if (!bitmap || !bitmap->Valid()) return std::nullopt;
  return bitmap;
}

void TReportExport::btnPdfExportClick(const std::string&) {
  IPlatform& platform = w_.Platform();
  // No metrics before the first finished run: a message instead of an empty report.
  if (w_.FLastMetrics.CellType.empty()) {
    platform.ShowMessage(MessageKind::Information, "PDF Export", kNoRunMessage);
    return;
  }
  // One capture attempt: a failed or missing picture exports without it. The bitmap lives
  // for this export only, so the next export captures afresh.
  const std::optional<RgbRaster> bitmap3D = Capture3DBitmap();

  const std::vector<TPatternResult> rows = ComparisonRows();
  const TPdfMetrics metrics = CompletedMetrics();

  FileDialogRequest request;
  request.title = "Save PDF Report";
  request.filter = "PDF Files|*.pdf";
  request.defaultExt = "pdf";
  request.fileName = ProposedFileName();
  const std::optional<std::string> file = platform.SaveFileDialog(request);
  if (!file) return;

  FormModel& form = w_.Form();
  const TPrintCharts print = PrintCharts();
  const TReportCharts& charts = print.charts;
  // The closure holds references to locals, so it is usable only during the ExportToPdf call
  // below.
  const ChartRasterFn render = [&platform, &form](ChartModel& chart, int width, int height) {
    return platform.RenderChartRaster(chart, form, width, height);
  };
  const std::filesystem::path dir = platform.ProgramDir();
  // The two artwork files are looked for in the program folder; the 3D bitmap is passed by
  // address, or as nullptr when no capture succeeded.
  TVoltarisPdfExporter::ExportToPdf(*file, metrics, rows, charts, render, (dir / "ZodOduzaz.jpg").string(),
                                    (dir / "RavEzivid.jpg").string(), bitmap3D ? &*bitmap3D : nullptr, dir);
  platform.OpenWithDefaultApp(*file);
}

}  // namespace voltaris
