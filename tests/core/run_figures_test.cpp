// The figures of a run as an engineer checks them against each other: a natural end shows
// what Stop shows, a stopped run reports the seconds it made, one temperature everywhere,
// the comparison without figures it does not have, the set-point the run simulated, and
// the plausibility warnings of a run a cell would not take.
#include <gtest/gtest.h>

#include "scripted_window.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "automation/script_runner.h"
#include "batch/batch_run.h"
#include "chemistry/chem_bridge.h"
#include "run/run_metrics.h"

namespace voltaris {
namespace {

namespace fs = std::filesystem;

class RunFiguresTest : public ScriptedWindowTest {
 protected:
  // The line of a memo that starts with `prefix` ("" when there is none).
  std::string LineStarting(const char* memo, const std::string& prefix) {
    for (const std::string& l : Lines(memo))
      if (l.rfind(prefix, 0) == 0) return l;
    return {};
  }
  static double MaxOf(const std::vector<double>& a) { return *std::max_element(a.begin(), a.end()); }
};

// Item by item, a run that reaches its formation time shows what a Stop shows: the
// temperature chart over the run and the state-of-charge marker on the OCV curve.
TEST_F(RunFiguresTest, ANaturalEndFillsTheTemperatureAndOcvChartsAsStopDoes) {
  for (const char* end : {"run-to-end", "click btnStop"}) {
    SCOPED_TRACE(end);
    ASSERT_EQ(Run(std::string("page PcParams TsSine\nclick btnStart\n") + end + "\n"), 0);
    const SeriesModel* temp = f().Chart("chT").FindSeries("serTemp");
    ASSERT_NE(temp, nullptr);
    ASSERT_FALSE(form_.FSimOut.T_C.empty());
    EXPECT_EQ(temp->Count(), form_.FSimOut.T_C.size());
    EXPECT_EQ(temp->Ys(), form_.FSimOut.T_C);
    EXPECT_DOUBLE_EQ(f().Chart("chT").bottom.maximum, temp->X(temp->Count() - 1));
    EXPECT_EQ(f().Chart("chT").bottom.title, "Time (min)");
    ASSERT_NE(form_.FSerOCV, nullptr);
    EXPECT_EQ(form_.FSerOCV->Count(), form_.FChemP.OCV.size());
    ASSERT_NE(form_.FSerSOCMark, nullptr);
    ASSERT_EQ(form_.FSerSOCMark->Count(), 1u);
    EXPECT_DOUBLE_EQ(form_.FSerSOCMark->X(0), form_.FLastSOC_pct);
  }
}

// Stopped at 126 s of a 60-minute run (42 ticks of 3 s at speed 100), every figure is one
// of those 126 s; the whole protocol is named as planned.
TEST_F(RunFiguresTest, AStopAt126SecondsReportsTheFirst126Seconds) {
  ASSERT_EQ(Run("page PcParams TsSine\nclick btnStart\n"), 0);
  const double plannedSei = form_.FSimOut.SEI_nm.back();
  EXPECT_EQ(LineStarting("MemoChemMetrics", "planned protocol: "),
            "planned protocol: 60 min (the run's figures follow at its end)");
  ASSERT_EQ(Run("tick 42\nclick btnStop\n"), 0);
  ASSERT_DOUBLE_EQ(form_.FSimT, 126.0);
  EXPECT_DOUBLE_EQ(form_.FStoppedAtSecs, 126.0);

  // The simulation chart keeps what the run made.
  ASSERT_NE(form_.FSerSimI, nullptr);
  ASSERT_GT(form_.FSerSimI->Count(), 2u);
  EXPECT_LE(form_.FSerSimI->X(form_.FSerSimI->Count() - 1), 126.0);
  EXPECT_GT(form_.FSerSimI->X(form_.FSerSimI->Count() - 1), 125.0);

  // Duration, charge, energy from those points.
  const std::vector<std::string>& energy = Lines("MemoSimStats1");
  EXPECT_EQ(energy[2], "Duration     = 126.0 s (2.10 min)");
  EXPECT_EQ(energy[3], "Stopped early: planned protocol: 3600.0 s (60.00 min)");
  const SeriesModel& I = *form_.FSerSimI;
  const double dt = 126.0 / static_cast<double>(I.Count() - 1);
  double q = 0;
  for (size_t i = 1; i < I.Count(); ++i) q += I.Y(i) * dt / 3600.0;
  const TPdfMetrics& m = form_.FLastMetrics;
  EXPECT_NEAR(m.Q_Ah, q, 1e-9);
  EXPECT_LT(m.Q_Ah, 0.2);  // at most 2 A for 126 s
  EXPECT_EQ(LineStarting("MemoChemMetrics", "Delivered Q = "), "Delivered Q = " + FixedText(m.Q_Ah, 3) + " Ah");
  EXPECT_NEAR(m.SOC_pct, m.Q_Ah * 100.0 / form_.FChemP.Qn_Ah, 1e-9);
  EXPECT_EQ(LineStarting("MemoChemMetrics", "SOC = "), "SOC = " + FixedText(m.SOC_pct, 1) + " %");

  // SEI and temperature of the 126 s at 1 Hz.
  ASSERT_EQ(form_.FSimOut.SEI_nm.size(), 127u);
  EXPECT_DOUBLE_EQ(m.SEI_nm, Round4(form_.FSimOut.SEI_nm.back()));
  EXPECT_LT(m.SEI_nm, plannedSei);
  EXPECT_EQ(LineStarting("MemoChemMetrics", "SEI = "), "SEI = " + FixedText(form_.FSimOut.SEI_nm.back(), 1) + " nm");
  EXPECT_EQ(LineStarting("MemoChemMetrics", "! SEI not stabilized in "),
            "! SEI not stabilized in 2 min -- increase duration!");
  const SeriesModel* temp = f().Chart("chT").FindSeries("serTemp");
  ASSERT_NE(temp, nullptr);
  ASSERT_EQ(temp->Count(), 127u);
  EXPECT_DOUBLE_EQ(f().Chart("chT").bottom.maximum, 126.0 / 60.0);
  EXPECT_DOUBLE_EQ(m.Temp_max_C, MaxOf(form_.FSimOut.T_C));

  // The report and the batch record read the same record.
  const TPdfMetrics report = form_.report.CompletedMetrics();
  EXPECT_EQ(report.Q_Ah, m.Q_Ah);
  EXPECT_EQ(report.Temp_max_C, m.Temp_max_C);
  EXPECT_NE(report.EnergyMemo.find("Duration     = 126.0 s"), std::string::npos);

  // A run that goes to its end is the whole protocol again.
  const double stoppedQ = m.Q_Ah;  // m is the record, which the next run rewrites
  ASSERT_EQ(Run("click btnStart\nrun-to-end\n"), 0);
  EXPECT_EQ(form_.FStoppedAtSecs, -1.0);
  EXPECT_EQ(Lines("MemoSimStats1")[2], "Duration     = 3600.0 s (60.00 min)");
  EXPECT_GT(form_.FLastMetrics.Q_Ah, 10 * stoppedQ);
}

// The memo's max and ΔT, the temperature chart, the report's T-max and the sweep's
// Temp_max_C are one temperature of one run.
TEST_F(RunFiguresTest, OneRunsTemperatureAgreesInEveryPlace) {
  // The default sine asks far more than the 10 A limit: the run's current is the limit's.
  f().SetText("EdSineMax", "120");
  ASSERT_EQ(Run("page PcParams TsSine\nclick btnStart\nrun-to-end\n"), 0);
  const std::vector<double>& T = form_.FSimOut.T_C;
  ASSERT_FALSE(T.empty());
  const double tMax = MaxOf(T);
  const double tMin = *std::min_element(T.begin(), T.end());
  const std::string tLine = LineStarting("MemoChemMetrics", "T(t): ");
  EXPECT_NE(tLine.find("max=" + FixedText(tMax, 3) + " °C"), std::string::npos) << tLine;
  EXPECT_NE(tLine.find("min=" + FixedText(tMin, 3) + " °C"), std::string::npos) << tLine;
  EXPECT_EQ(LineStarting("MemoChemMetrics", "ΔT  = "),
            "ΔT  = " + FixedText(std::max(0.0, tMax - form_.FChemP.Tamb_C), 2) + " °C");
  EXPECT_EQ(MaxOf(f().Chart("chT").FindSeries("serTemp")->Ys()), tMax);
  EXPECT_EQ(form_.FLastMetrics.Temp_max_C, tMax);
  EXPECT_EQ(form_.report.CompletedMetrics().Temp_max_C, tMax);
  EXPECT_EQ(form_.report.CompletedMetrics().Temp_min_C, tMin);
  EXPECT_LT(tMax - form_.FChemP.Tamb_C, 20.0);  // 10 A, not the 120 A the pattern asks

  // The report record's current and voltage are the set-point the run simulated.
  const TPdfMetrics& m = form_.FLastMetrics;
  const std::vector<double>& I = form_.FSerSimI->Ys();
  const std::vector<double>& V = form_.FSerSimV->Ys();
  double sumSq = 0;
  for (double i : I) sumSq += i * i;
  EXPECT_NEAR(m.I_rms_A, std::sqrt(sumSq / static_cast<double>(I.size())), 1e-9);
  EXPECT_EQ(m.I_pk_A, MaxOf(I));
  EXPECT_EQ(m.I_max_A, MaxOf(I));
  EXPECT_LE(m.I_max_A, form_.ImaxLim + 1e-9);
  EXPECT_EQ(m.V_max_V, MaxOf(V));
  const TPdfMetrics report = form_.report.CompletedMetrics();
  EXPECT_EQ(report.I_max_A, m.I_max_A);
  EXPECT_EQ(report.V_max_V, m.V_max_V);
  EXPECT_EQ(LineStarting("MemoChemMetrics", "I_rms  = "), "I_rms  = " + FixedText(m.I_rms_A, 3) + " A");
}

TEST(RunFiguresBatch, TheSweepTemperatureIsTheRunsTemperature) {
  TBatchRequest request;
  request.page = "TsSine";
  request.overrides = {{"edtFs", "1000"}, {"EdClampMax", "10"}, {"EdTotalMs", "10"},
                       {"EdSineMin", "9"},  {"EdSineMax", "9"},    {"edtIStep", ""}};
  const std::unique_ptr<TBatchRun> run = RunFormation(request, {});
  const Json metrics = run->MetricsJson();
  const double tMax = metrics["metrics"]["Temp_max_C"].get<double>();
  EXPECT_EQ(run->Figures().Temp_max_C, tMax);
  EXPECT_EQ(metrics["figures"]["Temp_max_C"].get<double>(), tMax);
  const std::string chem = metrics["memos"]["MemoChemMetrics"].get<std::string>();
  EXPECT_NE(chem.find("max=" + FixedText(tMax, 3) + " °C"), std::string::npos) << chem;
  // 9 A for 10 minutes is 1.5 Ah into the 5 Ah cell: no warning about the charge.
  for (const Json& w : metrics["warnings"]) EXPECT_EQ(w.get<std::string>().find("Ah into"), std::string::npos);
}

// No figure printed by the comparison is a sentinel: without a baseline its one line, with
// one the figures it has and "n/a" for those it has not; the CC/CV row is the CC-CV run's.
TEST_F(RunFiguresTest, TheComparisonPrintsNoSentinels) {
  const std::regex minusZero(R"((^|[^0-9.])-0(\.0+)?([^0-9.]|$))");
  auto noMinusZero = [&](const char* memo) {
    for (const std::string& l : Lines(memo)) EXPECT_FALSE(std::regex_search(l, minusZero)) << memo << ": " << l;
  };
  ASSERT_EQ(Run("page PcParams TsSine\nclick btnStart\nrun-to-end\n"), 0);
  EXPECT_EQ(Lines("MemoSimStats2"), std::vector<std::string>{"Run CC/CV first to set baseline"});
  for (const char* memo : {"MemoChemMetrics", "MemoSimStats1"}) noMinusZero(memo);

  ASSERT_EQ(Run("page PcParams tsCC_CV\nclick btnStart\nrun-to-end\n"), 0);
  const TPdfMetrics cccv = form_.FLastMetrics;
  ASSERT_EQ(Run("page PcParams TsSine\nclick btnStart\nrun-to-end\n"), 0);
  const std::vector<std::string>& cmp = Lines("MemoSimStats2");
  ASSERT_EQ(cmp.size(), 13u);
  // Formation only: no discharge, so neither run has a CE1.
  EXPECT_EQ(cmp[5], "CE1 (%)             n/a      n/a");
  EXPECT_EQ(cmp[12], "CE1 gain       : n/a");
  if (cccv.t_done_min <= 0) {
    EXPECT_EQ(cmp[6].substr(15, 8), "     n/a");
    EXPECT_EQ(cmp[9], "Time saved     : n/a");
    EXPECT_EQ(cmp[10], "Throughput     : n/a");
  }
  for (const char* memo : {"MemoChemMetrics", "MemoSimStats1", "MemoSimStats2"}) noMinusZero(memo);
  for (const std::string& l : cmp) EXPECT_EQ(l.find("-1.0"), std::string::npos) << l;

  const std::vector<TPatternResult> rows = form_.report.ComparisonRows();
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0].Name, "CC/CV");
  EXPECT_EQ(rows[0].E_Wh, cccv.E_Wh);
  EXPECT_EQ(rows[0].SEI_nm, cccv.SEI_nm);
}

TEST(RunFiguresText, NoNegativeZeroIsPrinted) {
  struct Case {
    double v;
    int decimals;
    const char* text;
  } cases[] = {{-0.0004, 1, "0.0"}, {-0.4, 0, "0"}, {-0.0, 2, "0.00"}, {-0.06, 1, "-0.1"}, {-1.0, 1, "-1.0"}};
  for (const Case& c : cases) EXPECT_EQ(FixedText(c.v, c.decimals), c.text) << c.v;
}

TEST(RunFiguresText, PlausibilityWarningsNameTheirFigures) {
  struct Case {
    double q, cap, vPeak, vChem, vTarget;
    std::vector<std::string> warnings;
  } cases[] = {
      {8.84, 5, 3.60, 3.65, 0, {"the run put 8.84 Ah into a 5 Ah cell (177 %)"}},
      {5.0, 5, 3.60, 3.65, 0, {}},  // full, not beyond
      {1.0, 5, 3.71, 3.65, 0, {"the terminal voltage reached 3.710 V, above the chemistry's maximum of 3.65 V"}},
      {1.0, 5, 3.654, 3.65, 0, {}},  // within the printed 0.01 V
      {1.0, 5, 3.50, 3.65, 3.40, {"the terminal voltage reached 3.500 V, above the target voltage of 3.40 V"}},
      {1.0, 0, 3.50, 0, 0, {}},  // nothing to compare with
  };
  for (const Case& c : cases)
    EXPECT_EQ(RunPlausibilityWarnings(c.q, c.cap, c.vPeak, c.vChem, c.vTarget), c.warnings) << c.q << " " << c.vPeak;
}

// More charge than the cell holds is said once: chemistry memo, status bar, report record
// and the batch run's metrics.json.
TEST_F(RunFiguresTest, MoreChargeThanTheCapacityIsSaidOnce) {
  f().SetText("EdSineMin", "9");
  f().SetText("EdSineMax", "9");
  f().SetText("edtIStep", "");
  ASSERT_EQ(Run("page PcParams TsSine\nclick btnStart\nrun-to-end\n"), 0);
  const TPdfMetrics& m = form_.FLastMetrics;
  ASSERT_GT(m.Q_Ah, form_.FChemP.Qn_Ah);
  const std::string warning = "the run put " + FixedText(m.Q_Ah, 2) + " Ah into a 5 Ah cell (" +
                              FixedText(m.Q_Ah * 100.0 / form_.FChemP.Qn_Ah, 0) + " %)";
  ASSERT_FALSE(m.Warnings.empty());
  EXPECT_EQ(m.Warnings[0], warning);
  const std::vector<std::string>& chem = Lines("MemoChemMetrics");
  EXPECT_EQ(std::count(chem.begin(), chem.end(), "! " + warning), 1);
  const std::string bar = f().Text("FStatusBar");
  EXPECT_NE(bar.find("Warning: " + warning), std::string::npos) << bar;
  EXPECT_EQ(bar.find("Warning: " + warning), bar.rfind("Warning: " + warning));
  EXPECT_EQ(form_.LastMetricsJson()["Warnings"][0], warning);
  EXPECT_EQ(form_.report.CompletedMetrics().Warnings, m.Warnings);

  TBatchRequest request;
  request.page = "TsSine";
  request.overrides = {{"edtFs", "1000"}, {"EdClampMax", "10"}, {"EdTotalMs", "60"},
                       {"EdSineMin", "9"},  {"EdSineMax", "9"},    {"edtIStep", ""}};
  const Json metrics = RunFormation(request, {})->MetricsJson();
  ASSERT_TRUE(metrics["warnings"].is_array());
  ASSERT_FALSE(metrics["warnings"].empty());
  EXPECT_NE(metrics["warnings"][0].get<std::string>().find(" Ah into a 5 Ah cell ("), std::string::npos);
}

// The live voltage chart fits the voltage it draws; the current chart keeps the limits'.
TEST_F(RunFiguresTest, TheVoltageAxisFitsTheRunsVoltage) {
  ASSERT_EQ(Run("page PcParams tsCC_CV\nclick btnStart\ntick 40\n"), 0);
  const ChartModel& chV = f().Chart("chV");
  const std::vector<double>& v = form_.FSerV->Ys();
  ASSERT_GT(v.size(), 2u);
  const double lo = *std::min_element(v.begin(), v.end()), hi = MaxOf(v);
  EXPECT_LT(chV.left.minimum, lo);
  EXPECT_GT(chV.left.maximum, hi);
  EXPECT_LT(chV.left.maximum - chV.left.minimum, std::max(0.5, 2 * (hi - lo)));
  EXPECT_FALSE(chV.left.automatic);
  const ChartModel& chI = f().Chart("chI");
  EXPECT_EQ(chI.left.minimum, 0.0);
  EXPECT_GE(chI.left.maximum, form_.ImaxLim);
}

// A chemistry whose capacity is 0 (not given) runs on the capacity the bridge takes for it.
TEST_F(RunFiguresTest, AChemistryOfCapacityZeroRunsAsTheBridgeDefines) {
  const fs::path dir = fs::path(::testing::TempDir()) / "run_figures_chem";
  fs::create_directories(dir);
  const std::string doc =
      R"({"schema":"hx-chem-1.0","chemistry":"NMC811 18650","cell":{"capacityAh":0,"nominalV":3.63}})";
  std::ofstream(dir / "cap0.hxchem") << doc;
  form_.FLastZaruVedh = (dir / "cap0.hxchem").string();
  ASSERT_EQ(Run("page PcParams TsSine\nclick btnStart\n"), 0);
  for (const RecordedMessage& msg : platform_.messages) ADD_FAILURE() << msg.text;
  EXPECT_TRUE(form_.FIsRunning);
  EXPECT_GT(form_.FChemP.Qn_Ah, 0.0);

  // What the run received is the bridge's capacity for that name.
  TChemRoot chem;
  chem.FChemistry = "NMC811 18650";
  chem.FCell.Recreate().FCapacityAh = 0;
  EXPECT_GT(ChemRootToParams(&chem).Qn_Ah, 0.0);
  EXPECT_EQ(ChemRootToParams(&chem).Qn_Ah, 3.2);  // the 18650 of its name
}

// The Custom LUT page without a table runs at 0 A and reports the figures of no current.
TEST_F(RunFiguresTest, ACustomLutRunWithoutATableReportsNoCurrent) {
  ASSERT_FALSE(form_.waveform.shapes.FChemValid);
  ASSERT_EQ(Run("page PcParams TsCustom\nclick btnStart\n"), 0);
  EXPECT_NE(f().Text("FStatusBar").find("The Custom LUT page has no table loaded"), std::string::npos);
  ASSERT_EQ(Run("run-to-end\n"), 0);
  const TPdfMetrics& m = form_.FLastMetrics;
  EXPECT_EQ(m.Q_Ah, 0.0);
  EXPECT_EQ(m.I_rms_A, 0.0);
  EXPECT_EQ(m.Temp_max_C, form_.FChemP.Tamb_C);
  EXPECT_EQ(LineStarting("MemoChemMetrics", "ΔT  = "), "ΔT  = 0.00 °C");
  ASSERT_FALSE(form_.FSimOut.SEI_nm.empty());
  EXPECT_EQ(form_.FSimOut.SEI_nm.front(), form_.FSimOut.SEI_nm.back());  // no current, no growth
}

}  // namespace
}  // namespace voltaris
