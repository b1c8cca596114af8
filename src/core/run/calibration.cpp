// The calibration page (grid, progress, the level runs, the fit of the SEI target
// thickness and the check runs) and the smoke test.
#include "run/calibration.h"

#include <cmath>
#include <exception>
#include <string>

#include "chemistry/chem_params.h"
#include "common/debug_log.h"
#include "common/numbers.h"
#include "run/run_metrics.h"
#include "waveform/step_schedules.h"
#include "window/form_preview.h"

namespace voltaris {

namespace {

constexpr const char* kGrid = "sgCalib";
constexpr const char* kBar = "pbCalib";
constexpr const char* kStatus = "lblCalibStatus";
constexpr const char* kButton = "btnRunCalibration";

constexpr int kColumnWidths[kCalibGridCols] = {90, 110, 110, 120};
constexpr const char* kGridRows[kCalibGridRows][kCalibGridCols] = {
    {"CC Level", "Target CE1 (%)", "t_form (min)", "Notes"},
    {"0.5C", "92.5", "480", "Low rate"},
    {"1C", "90.0", "300", "Nominal"},
    {"2C", "85.0", "180", "High stress"},
};

constexpr int kNominalRow = 2;
constexpr double kNominalTargetMin = 300.0;   // t_form of the nominal row when unreadable
constexpr double kReferenceTargetNm = 1000.0;  // xTarget_nm of the reference run
constexpr double kFallbackEndNm = 50.0;        // x_end when the reference run grows no SEI

// Runs `restore` when the scope ends, by return or by error; a failing restore step is
// written to the debug channel and does not hide the error that ended the scope.
template <class F>
class ScopeExit {
 public:
  explicit ScopeExit(F f) : f_(std::move(f)) {}
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;
  ~ScopeExit() {
    try {
      f_();
    } catch (const std::exception& e) {
      DebugOut(std::string("Calibration restore failed: ") + e.what());
    } catch (...) {
      DebugOut("Calibration restore failed");
    }
  }

 private:
  F f_;
};

}  // namespace

std::vector<std::string> SmokeTestReport(double I, double Tamb, double R0, const TSimOutputs& out) {
  const double xFinal = out.SEI_nm.empty() ? 0.0 : out.SEI_nm.back();
  std::vector<std::string> lines;
  lines.push_back("--- Smoke Test [" + FixedText(I, 1) + "A DC, 300min, " + FixedText(Tamb, 0) + "C] ---");
  lines.push_back("SEI final   = " + FixedText(xFinal, 2) + " nm");
  // An SEI that never stabilised has no time: "n/a" rather than a made-up 0.0 min.
  lines.push_back("t_done      = " + (out.t_done_s > 0 ? FixedText(out.t_done_s / 60.0, 1) + " min" : std::string("n/a")));
  lines.push_back("psiHX_wear  = " + FixedText(out.psiHX_wear, 3));
  lines.push_back("PsiHX_time  = " + FixedText(out.PsiHX_time, 3));
  lines.push_back("Tamb        = " + FixedText(Tamb, 1) + " C");
  lines.push_back("R0          = " + FixedText(R0, 4) + " ohm");
  lines.push_back("--- Sanity Checks ---");
  int issues = 0;
  if (xFinal > 30) {
    lines.push_back("WARN: SEI > 30nm -- kSEI_0 too high?");
    ++issues;
  } else {
    lines.push_back("OK: SEI = " + FixedText(xFinal, 1) + "nm");
  }
  if (out.t_done_s <= 0) {
    lines.push_back("WARN: SEI not stabilized in " +
                    FixedText(static_cast<double>(kSmokeSamples) / kSmokeFsHz / 60.0, 0) + "min");
    ++issues;
  } else {
    lines.push_back("OK: Stabilized at " + FixedText(out.t_done_s / 60.0, 0) + "min");
  }
  if (issues == 0)
    lines.push_back("=== SMOKE TEST: PASS ===");
  else
    lines.push_back("=== SMOKE TEST: WARN (" + std::to_string(issues) + " issues) ===");
  return lines;
}

std::string CalibrationCheckLine(const std::string& level, double tDoneS, double tTargetMin) {
  std::string line = "Check " + level + ": ";
  if (!(tDoneS > 0)) return line + "SEI not stabilized, target " + FixedText(tTargetMin, 0) + " min -> WARNING";
  const double tMin = tDoneS / 60.0;
  const double dev = (tMin - tTargetMin) / tTargetMin;
  line += "t_done = " + FixedText(tMin, 1) + " min, target " + FixedText(tTargetMin, 0) + " min (" +
          (dev >= 0 ? "+" : "") + FixedText(dev * 100.0, 1) + " %) -> ";
  return line + (std::fabs(dev) > kCalibCheckTolerance ? "WARNING" : "OK");
}

TCalibration::TCalibration(TFormPreview& hub) : hub_(hub) {}

void TCalibration::InitCalibrationGrid() {
  FormModel& f = hub_.Form();
  f.SetGridSize(kGrid, kCalibGridCols, kCalibGridRows);
  for (int col = 0; col < kCalibGridCols; ++col) {
    f.SetCell(kGrid, col, 0, kGridRows[0][col]);
    f.SetColumnWidth(kGrid, col, kColumnWidths[col]);
  }
  f.SetGridEditing(kGrid, true);
}

void TCalibration::LoadCalibrationDefaults() {
  FormModel& f = hub_.Form();
  for (int row = 1; row < kCalibGridRows; ++row)
    for (int col = 0; col < kCalibGridCols; ++col) f.SetCell(kGrid, col, row, kGridRows[row][col]);
}

void TCalibration::AttachHandlers() {
  FormModel& f = hub_.Form();
  f.OnClick(kButton, [this](const std::string& s) { btnRunCalibrationClick(s); });
  f.OnClick("btnRunSmoke", [this](const std::string& s) { btnRunSmokeClick(s); });
  // "Defaults" puts the three default levels back into the grid.
  f.OnClick("btnCalibDefaults", [this](const std::string&) { LoadCalibrationDefaults(); });
}

void TCalibration::RegisterAutomation() {
  hub_.RegisterStateField("FCalibCC_A", [this] { return Json(FCalibCC_A); });
}

std::string TCalibration::Cell(int col, int row) const {
  const auto& cells = hub_.Form().Get(kGrid).Cells();
  if (row < 0 || row >= static_cast<int>(cells.size())) return {};
  const auto& r = cells[static_cast<size_t>(row)];
  if (col < 0 || col >= static_cast<int>(r.size())) return {};
  const std::string& text = r[static_cast<size_t>(col)];
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

void TCalibration::Pump() { hub_.Platform().ProcessPendingEvents(); }

void TCalibration::SetProgress(int position) {
  hub_.Form().SetPosition(kBar, position);
  Pump();
}

void TCalibration::SetStatus(const std::string& text) {
  hub_.Form().SetControlCaption(kStatus, text);
  Pump();
}

void TCalibration::btnRunCalibrationClick(const std::string&) {
  if (running_) return;  // the window's messages are processed between runs
  FormModel& f = hub_.Form();
  TChemParams& P = hub_.FChemP;

  // The state every way out restores: button, progress, label, discharge check box, the
  // fit flag, and Start (a run started between two headless runs would mix with them).
  running_ = true;
  const bool dischargeWas = f.Checked("chkDischargeEnable");
  const bool startWas = f.Get("btnStart").Enabled();
  const ScopeExit restore([&] {
    running_ = false;
    P.UseXTargetOnly = false;
    f.SetEnabled("btnStart", startWas);
    f.SetEnabled(kButton, true);
    f.SetVisible(kBar, false);
    f.SetVisible(kStatus, false);
    f.SetChecked("chkDischargeEnable", dischargeWas);
  });

  // 1. Button off, progress and status shown. A playing run stops: the headless runs
  //    take over the run state.
  f.SetEnabled(kButton, false);
  f.SetEnabled("btnStart", false);
  hub_.SetPlayTimerEnabled(false);
  hub_.FIsRunning = false;
  f.SetVisible(kBar, true);
  f.SetVisible(kStatus, true);
  f.SetRange(kBar, 0, 3);
  SetProgress(0);

  // 2. Capacity for the C-rates; the discharge enabled for the runs.
  double capAh = hub_.ReadCellCapAhFromUI();
  f.SetChecked("chkDischargeEnable", true);

  // 3. One run per CC level; a level that does not read is skipped.
  for (int i = 1; i <= 3; ++i) {
    SetStatus("Running calibration " + std::to_string(i) + "/3...");
    SetProgress(i - 1);
    double amps = 0;
    if (ParseCCTextToAmp(Cell(0, i), capAh, amps)) {
      FCalibCC_A = amps;
      hub_.RunHeadlessOnce();
      SetProgress(i);
    }
  }

  // 4.
  SetStatus("Calibration completed.");
  SetProgress(3);
  SetStatus("Fitting xTarget_nm...");

  // 5. The nominal point: its formation time and current.
  const double tTargetMin = SafeStrToF(Cell(2, kNominalRow), kNominalTargetMin);
  double nominalA = 0;
  if (ParseCCTextToAmp(Cell(0, kNominalRow), capAh, nominalA) && nominalA > 0)
    FCalibCC_A = nominalA;
  else
    FCalibCC_A = f.Number("edtCC_A", 1.0);

  // 6. Reference run with a generous target: the SEI thickness it reaches bounds the fit.
  P.UseXTargetOnly = false;
  P.xTarget_nm = kReferenceTargetNm;
  hub_.RunHeadlessOnce();
  Pump();
  const std::vector<double>& sei = hub_.FSimOut.SEI_nm;
  const double xEnd = sei.empty() || sei.back() < 1 ? kFallbackEndNm : sei.back();

  // 7. Bisection: a target whose run stabilises before the nominal time is too small.
  //    A run that never stabilises counts as stabilising too late.
  double lo = 0.1 * xEnd, hi = 0.99 * xEnd;
  P.UseXTargetOnly = true;
  for (int step = 0; step < kCalibBisectionSteps; ++step) {
    const double mid = (lo + hi) / 2;
    P.xTarget_nm = mid;
    hub_.RunHeadlessOnce();
    Pump();
    const double tDone = hub_.FSimOut.t_done_s;
    if (tDone > 0 && tDone / 60.0 < tTargetMin)
      lo = mid;
    else
      hi = mid;
  }
  P.UseXTargetOnly = false;

  // 8. Check runs at every level with the fitted target; their verdicts follow the
  //    figures in MemoChemMetrics (the grid's notes stay the user's).
  capAh = hub_.ReadCellCapAhFromUI();
  std::vector<std::string> verdicts;
  for (int k = 1; k <= 3; ++k) {
    double amps = 0;
    if (!ParseCCTextToAmp(Cell(0, k), capAh, amps)) continue;
    FCalibCC_A = amps;
    P.UseXTargetOnly = true;
    hub_.RunHeadlessOnce();
    P.UseXTargetOnly = false;
    Pump();
    const double tTarget = SafeStrToF(Cell(2, k), 0.0);
    if (tTarget > 0)
      verdicts.push_back(CalibrationCheckLine(Cell(0, k), hub_.FSimOut.t_done_s, tTarget));
  }
  hub_.MemoAddSafe("--- Calibration ---");
  hub_.MemoAddSafe("xTarget_nm = " + FixedText(P.xTarget_nm, 2) + " nm");
  for (const std::string& v : verdicts) hub_.MemoAddSafe(v);

  // 9.
  SetStatus("Fit done.");
}

void TCalibration::btnRunSmokeClick(const std::string&) {
  hub_.EnsureChemParamsReady();
  const TChemParams params = hub_.FChemP;
  FormModel& f = hub_.Form();
  const double Tamb = f.Number("edTempC", 25.0);
  const double R0 = f.Number("edtR0", 0.01);
  double I = f.Number("edtCC_A", 1.0);
  if (I <= 0) I = 1.0;

  const std::vector<double> wave(static_cast<size_t>(kSmokeSamples), I);
  TSimOutputs out;
  SimulatePatternChemSEI(wave, kSmokeFsHz, params, out);
  f.SetLines("MemoChemMetrics", SmokeTestReport(I, Tamb, R0, out));
}

}  // namespace voltaris
