// Formation metrics of a finished run: charge, energy, RMS and peak values, power factor,
// ohmic loss, a lumped temperature course, an SEI estimate, first-cycle efficiency, state
// of charge and a performance figure, computed from the points of the simulation chart and
// the SEI simulation; the CC-CV baseline and the comparison of a pattern run with it.
#include "run/run_metrics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "common/number_format.h"
#include "common/numbers.h"
#include "waveform/kind_text.h"
#include "window/form_preview.h"

namespace voltaris {

// The result is in units of 1e-4, so 1.23456 becomes 12346.
int64_t ToFixed4(double v) { return RoundToInt64(v * 10000.0); }

// Rounding goes through the integer form, so 1.23456 comes back as 1.2346.
double Round4(double v) { return static_cast<double>(ToFixed4(v)) / 10000.0; }

int64_t AddFixed4(int64_t sum, double v) {
  // The running sum is added as a double and then rounded to an integer with std::nearbyint.
  // Adding 0.00015 to a sum of 20000 gives 20001.5, which rounds to an integer under the current
  // rounding mode.
  return static_cast<int64_t>(std::nearbyint(static_cast<double>(sum) + v * 10000.0));
}

std::string FixedText(double v, int decimals) {
  // snprintf truncates a longer text to the buffer instead of writing past it, and 400 bytes
  // already hold every double at the few decimals the memos use.
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  std::string s(buf);
  // A negative value that rounds to zero prints as zero, never "-0" or "-0.0".
  if (s[0] == '-' && s.find_first_not_of("0.", 1) == std::string::npos) s.erase(0, 1);
  // The separator is swapped only after the negative-zero check, because that check looks for '.'.
  // For example, -0.0004 at 3 decimals prints "-0.000", becomes "0.000", and only then gets the
  // user's separator.
  const char sep = UserDecimalSeparator();
  if (sep != '.')
    for (char& c : s)
      if (c == '.') c = sep;
  return s;
}

std::string PadLeft(std::string_view text, size_t width) {
  std::string s;
  // The text is never cut. PadLeft("n/a", 8) gives five blanks followed by "n/a".
  if (text.size() < width) s.assign(width - text.size(), ' ');
  s += text;
  return s;
}

std::string PadRight(std::string_view text, size_t width) {
  std::string s(text);
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

namespace {

constexpr double kTiny = 1e-12;

// A file name without folder (either separator) and extension.
std::string FileStem(std::string_view path) {
  // Both '/' and '\\' count as folder separators, so "dir\\LFP_21700.json" and
  // "dir/LFP_21700.json" both give "LFP_21700".
  const size_t slash = path.find_last_of("/\\");
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  const size_t dot = path.rfind('.');
  // The extension is searched only after the folder is stripped, so a dot in a folder name is
  // ignored. The dot > 0 test keeps a name such as ".cfg" whole.
  if (dot != std::string_view::npos && dot > 0) path = path.substr(0, dot);
  return std::string(path);
}

// The last value of an array, or `fallback` for an empty one.
double LastOr(const std::vector<double>& a, double fallback) { return a.empty() ? fallback : a.back(); }

}  // namespace

// The count is the shorter of the two series, so GetSample never reads past either one. It is 0
// when either series is missing.
int TFormPreview::GetSampleCount() const {
  if (FSerSimI == nullptr || FSerSimV == nullptr) return 0;
  return static_cast<int>(std::min(FSerSimI->Count(), FSerSimV->Count()));
}

// Both outputs are zeroed first, so an index out of range yields 0 A and 0 V instead of stale
// values.
void TFormPreview::GetSample(int idx, double& aI, double& aV) const {
  aI = 0.0;
  aV = 0.0;
  if (idx < 0 || idx >= GetSampleCount()) return;
  aI = FSerSimI->Y(static_cast<size_t>(idx));
  aV = FSerSimV->Y(static_cast<size_t>(idx));
}

// The rate comes from the spacing of the first two X values of the current series. It is 0 when
// the series is too short or not increasing, and ComputeRealMetrics then does nothing.
double TFormPreview::DetectFsFromTrend() const {
  if (FSerSimI == nullptr || FSerSimI->Count() < 2) return 0.0;
  const double d = FSerSimI->X(1) - FSerSimI->X(0);
  return d > 0 ? 1.0 / d : 0.0;
}

void TFormPreview::MemoAddSafe(const std::string& line) {
  const Control* memo = form_.Find("MemoChemMetrics");
  if (memo == nullptr) return;
  // When the memo holds more than 200 lines it is cut to its last 200 before the new line is
  // added, so it never grows past 201.
  if (memo->Lines().size() > kMemoMaxLinesBeforeAdd) {
    const std::vector<std::string>& lines = memo->Lines();
    std::vector<std::string> kept(lines.end() - static_cast<std::ptrdiff_t>(kMemoMaxLinesBeforeAdd), lines.end());
    form_.SetLines("MemoChemMetrics", std::move(kept));
  }
  form_.AddLine("MemoChemMetrics", line);
}

double FormationPerf(double soc_pct, double seiFinal_nm, double x0_nm, double xTarget_nm, double wear) {
  double eff = 1.0;
  if (xTarget_nm > 0 && seiFinal_nm > 0) {
    const double over = std::max(0.0, seiFinal_nm - x0_nm);
    // The span is at least 1 nm, so a target at or below x0 cannot divide by zero. With soc 80,
    // SEI 30, x0 20 and target 40: over is 10, span is 20, eff is 0.5, and wear 0 counts as 1,
    // giving 40.
    const double span = std::max(1.0, xTarget_nm - x0_nm);
    eff = Round4(std::max(0.0, 1.0 - over / span));
  }
  const double w = wear > 0 ? wear : 1.0;
  return std::clamp(soc_pct * eff * w, 0.0, 100.0);
}

void TFormPreview::ComputeRealMetrics() {
  // 1. Samples and time step.
  const int n = GetSampleCount();
  // With fewer than two samples, or no usable rate below, the method returns early, and the memos
  // and the report record keep their earlier contents.
  if (n < 2) return;
  const double fs = DetectFsFromTrend();
  if (fs <= 0) return;
  double dt = 1.0 / fs;
  // totalT follows the chart's own X spacing and is not rescaled. It feeds the mean ohmic loss and
  // the printed duration of a run that was not stopped.
  const double totalT = (n - 1) * dt;
  // The chart points are taken to span the run evenly: the whole formation time, or the
  // seconds a stopped run made (its chart keeps only their points).
  const double span = RunSpanSecs();
  const bool stopped = span < FTotalSecs;
  // dt is spread over the real run time. For example, a span of 3600 s over 1801 points gives dt =
  // 2 s, whatever the chart's X spacing is.
  if (span > 0) dt = span / std::max(n - 1, 1);

  // 2. Accumulation.
  const TChemParams& P = FChemP;
  // The sentinels are replaced by the first sample, so with n ≥ 2 no sentinel survives.
  double Imin = 1e30, Vmin = 1e30, Imax = -1e30, Vmax = -1e30, peakP = -1e30;
  double sumI2 = 0, sumV2 = 0, sumP = 0, ohmic = 0, meanI = 0, meanV = 0;
  double Q = 0, E = 0, Qcharge = 0, Qdis = 0, Qsei = 0;
  double T = P.Tamb_C, Tmin = P.Tamb_C, Tmax = P.Tamb_C;
  // tau is Cth × Rth in seconds. A negative, zero or NaN product fails the > 0 test, so it becomes
  // 0 and turns the lumped thermal model off.
  double tau = P.Cth_JpK * P.Rth_KpW;
  if (!(tau > 0)) tau = 0;
  const bool hasCell = GChem && GChem->FCell;
  // g converts SEI charge (Ah) into thickness (nm). When it is 0, the SEI estimate L stays 0.
  const double g = hasCell ? GChem->FCell->FNmPerAh : 0.0;
  const bool hasSeiModel = GChem && GChem->FSeiModel;
  const double plateV = hasSeiModel ? GChem->FSeiModel->FPlatingThresh_V : 0.0;
  double L = 0;
  for (int i = 0; i < n; ++i) {
    double I = 0, V = 0;
    GetSample(i, I, V);
    sumI2 += I * I;
    sumV2 += V * V;
    const double p = I * V;
    sumP += p;
    peakP = std::max(peakP, p);
    // The integrals skip sample 0. Each later sample's value is held over the interval before it,
    // so the sums cover n-1 intervals of dt.
    if (i > 0) ohmic += I * I * P.R0 * dt;
    meanI += I;
    meanV += V;
    if (i > 0) {
      // For example, I = 5 A and dt = 2 s add 5 × 2 / 3600 ≈ 0.00278 Ah. Discharge current lowers
      // Q, while Qcharge and Qdis count each direction separately.
      Q += I * dt / 3600.0;
      E += I * V * dt / 3600.0;
      if (I > 0) Qcharge += I * dt / 3600.0;
      if (I < 0) Qdis += std::fabs(I) * dt / 3600.0;
      if (tau > 0 && P.R0 > 0) {
        // Lumped cell temperature, one explicit Euler step towards the steady rise.
        const double Tinf = P.Tamb_C + I * I * P.R0 * P.Rth_KpW;
        T += (Tinf - T) * dt / tau;
        // A non-finite temperature is reset to ambient, so one bad step cannot carry NaN into
        // Tmin, Tmax or the SEI gain.
        if (!std::isfinite(T)) T = P.Tamb_C;
        Tmin = std::min(Tmin, T);
        Tmax = std::max(Tmax, T);
      }
    }
    Imin = std::min(Imin, I);
    Imax = std::max(Imax, I);
    Vmin = std::min(Vmin, V);
    Vmax = std::max(Vmax, V);
    if (i > 0 && g > 0) {
      // SEI grows at a tenth of its rate below the plating threshold, faster when warm.
      const double gainV = hasSeiModel ? (V >= plateV ? 1.0 : 0.1) : 1.0;
      // The gain rises by 1.5 % per kelvin above ambient, so 10 K warmer gives 1.15. It is floored
      // at 0 at about 66.7 K below ambient.
      const double gainT = std::max(0.0, 1.0 + 0.015 * (T - P.Tamb_C));
      const double dQsei = I * dt / 3600.0 * gainV * gainT;
      Qsei += dQsei;
      // Only L is floored at 0 after each step, so discharge cannot make the thickness negative.
      // Qsei itself can still fall.
      L = std::max(0.0, L + dQsei * g);
    }
  }

  // 3. Figures.
  meanI /= n;
  meanV /= n;
  const double Irms = std::sqrt(sumI2 / n);
  const double Vrms = std::sqrt(sumV2 / n);
  // The temperature of the run is the SEI simulation's, which the temperature chart and
  // the report show; the lumped estimate above only weighs the SEI estimate (and stands in
  // when the simulation has no temperature).
  const std::vector<double>& Tsim = FSimOut.T_C;
  const bool simTemp = !Tsim.empty();
  if (simTemp) {
    const auto [lo, hi] = std::minmax_element(Tsim.begin(), Tsim.end());
    Tmin = *lo;
    Tmax = *hi;
  }
  // CE1 needs both charge and discharge above kTiny. Otherwise it is set to -1, which the memo and
  // the comparison show as N/A.
  FLastCE1_pct = Qcharge > kTiny && Qdis > kTiny ? Qdis / Qcharge * 100.0 : -1.0;
  const double Pmean = sumP / n;
  const double S = Vrms * Irms;
  // The power factor is mean real power over apparent power Vrms × Irms. It is 0 when S is near
  // zero.
  const double PF = S > kTiny ? Pmean / S : 0.0;
  const double lossWh = ohmic / 3600.0;
  const double lossWmean = totalT > 0 ? ohmic / totalT : 0.0;
  // Efficiency is delivered energy over delivered energy plus ohmic loss. For example, 10 Wh with
  // 0.5 Wh of loss gives 95.24 %.
  const double efficiency = E + lossWh > kTiny ? E / (E + lossWh) * 100.0 : 0.0;
  // SOC is capped at 100 % but has no lower limit, so a net discharge gives a negative SOC.
  double soc = P.Qn_Ah > 0 ? Q * 100.0 / P.Qn_Ah : 0.0;
  soc = std::min(soc, 100.0);
  FLastSOC_pct = soc;
  // The final SEI comes from the SEI simulation's last value, or 0 without one. The lumped L is
  // kept separately in FLastSEI_nm.
  const double seiFinal = Round4(LastOr(FSimOut.SEI_nm, 0.0));
  const double perf = FormationPerf(soc, seiFinal, P.x0_nm, P.xTarget_nm, FSimOut.psiHX_wear);
  // FLastDeliveredAh receives the voltage- and temperature-weighted Qsei, not the plain charge Q.
  FLastDeliveredAh = Qsei;
  FLastSEI_nm = L;
  FSEIDoneSec = -1;
  FSEIDoneIdx = -1;
  FSimOut.CE1_pct = FLastCE1_pct;
  FSimOut.Q_Ah = Q;
  FSimOut.E_Wh = E;
  // The simulation's own RMS and peak currents are kept when they are positive. The chart values
  // fill them in only when they are not.
  if (FSimOut.I_rms_A <= 0) FSimOut.I_rms_A = Irms;
  if (FSimOut.I_pk_A <= 0) FSimOut.I_pk_A = std::max(std::fabs(Imax), std::fabs(Imin));
  const double tDone = FSimOut.t_done_s;
  // The warnings are built once and reused by the chemistry memo, the report record and the start
  // notes.
  const std::vector<std::string> warnings = RunPlausibilityWarnings(Q, P.Qn_Ah, Vmax, P.Vmax, ScheduledTargetV());

  // 4. Chemistry metrics.
  if (form_.Find("MemoChemMetrics") != nullptr) {
    // The memo is cleared first, so each run lists only its own figures.
    form_.SetLines("MemoChemMetrics", {});
    const std::string name = GChem ? GChem->FChemistry : ChemModeCaption(FChemMode);
    MemoAddSafe("--- Real Chemistry Metrics [" + name + "] ---");
    MemoAddSafe("I(t): mean=" + FixedText(meanI, 3) + " A, min=" + FixedText(Imin, 3) + " A, max=" +
                FixedText(Imax, 3) + " A");
    MemoAddSafe("V(t): mean=" + FixedText(meanV, 3) + " V, min=" + FixedText(Vmin, 3) + " V, max=" +
                FixedText(Vmax, 3) + " V");
    // The "mean" temperature shown is the midpoint of min and max, not a time average.
    if (simTemp || tau > 0)
      MemoAddSafe("T(t): mean≈" + FixedText((Tmin + Tmax) / 2, 3) + " °C, min=" + FixedText(Tmin, 3) +
                  " °C, max=" + FixedText(Tmax, 3) + " °C");
    else
      MemoAddSafe("T(t): " + FixedText(P.Tamb_C, 3) + " °C (no thermal model)");
    MemoAddSafe("Delivered Q = " + FixedText(Q, 3) + " Ah");
    MemoAddSafe("Delivered E = " + FixedText(E, 3) + " Wh");
    // The SEI simulation's last value is preferred. The lumped L is shown only when the simulation
    // has no SEI series.
    MemoAddSafe("SEI = " + FixedText(FSimOut.SEI_nm.empty() ? L : FSimOut.SEI_nm.back(), 1) + " nm");
    if (FSimOut.CE1_pct < 0)
      MemoAddSafe("CE1 = N/A (formation only, no discharge)");
    else
      MemoAddSafe("CE1 = " + FixedText(FSimOut.CE1_pct, 1) + " %");
    MemoAddSafe("ΔT  = " + FixedText(std::max(0.0, Tmax - P.Tamb_C), 2) + " °C");
    MemoAddSafe("SOC = " + FixedText(soc, 1) + " %");
    MemoAddSafe("Perf= " + FixedText(perf, 1));
    if (Irms > 0) {
      MemoAddSafe("I_rms  = " + FixedText(Irms, 3) + " A");
      MemoAddSafe("I_pk   = " + FixedText(std::max(std::fabs(Imin), Imax), 3) + " A");
      MemoAddSafe("S_form = " + FixedText(FSimOut.S_form, 3));
      MemoAddSafe("psiHX_wear = " + FixedText(FSimOut.psiHX_wear, 2));
      MemoAddSafe("PsiHX_time = " + FixedText(FSimOut.PsiHX_time, 2));
    }
    if (tDone > 0)
      MemoAddSafe("SEI done = " + FixedText(tDone / 60.0, 1) + " min");
    else
      MemoAddSafe("SEI done = not stabilized");
    // A stabilisation time of 0 or less means never. A time later than the run span means the run
    // ended before the SEI settled.
    if (tDone <= 0)
      MemoAddSafe("! SEI not stabilized in " + FixedText(span / 60.0, 0) + " min -- increase duration!");
    else if (tDone > span)
      MemoAddSafe("! Total time (" + FixedText(span / 60.0, 0) + "min) < SEI done (" +
                  FixedText(tDone / 60.0, 0) + "min) -- increase duration!");
    for (const std::string& w : warnings) MemoAddSafe("! " + w);
  }

  // 5. Energy and power.
  if (form_.Find("MemoSimStats1") != nullptr) {
    std::vector<std::string> m;
    m.push_back("--- Energy / Power Summary ---");
    if (FPat && FPat->FPattern) {
      const TPatternBody& body = *FPat->FPattern;
      double loP = body.FLevels ? body.FLevels->FILowA : 0.0;
      double hiP = body.FLevels ? body.FLevels->FIHighA : 0.0;
      double f = body.FPulse ? body.FPulse->FFreqHz : 0.0;
      // For a CC-CV pattern the range is 0 to the current read from the edtCC_A field, with 2.5
      // passed as the fallback, and no frequency is shown.
      if (TrimLowerAscii(body.FType) == "cc_cv") {
        hiP = form_.Number("edtCC_A", 2.5);
        loP = 0;
        f = 0;
      }
      std::string line = "Pattern: " + body.FType + " | I=[" + FixedText(loP, 2) + ".." + FixedText(hiP, 2) + "]A";
      if (f > 0) line += " | f=" + FixedText(f, 3) + "Hz";
      m.push_back(line);
    }
    // A stopped run reports the seconds it actually ran, and the planned protocol time follows on
    // the next line.
    m.push_back("Duration     = " + FixedText(stopped ? span : totalT, 1) + " s (" +
                FixedText((stopped ? span : totalT) / 60.0, 2) + " min)");
    if (stopped)
      m.push_back("Stopped early: planned protocol: " + FixedText(FTotalSecs, 1) + " s (" +
                  FixedText(FTotalSecs / 60.0, 2) + " min)");
    m.push_back("I_rms        = " + FixedText(Irms, 3) + " A");
    m.push_back("V_rms        = " + FixedText(Vrms, 3) + " V");
    m.push_back("P_mean       = " + FixedText(Pmean, 2) + " W (" + FixedText(Pmean / 1000.0, 3) + " kW)");
    m.push_back("P_peak       = " + FixedText(peakP, 2) + " W (" + FixedText(peakP / 1000.0, 3) + " kW)");
    m.push_back("S (kVA)      = " + FixedText(S / 1000.0, 3) + " kVA");
    m.push_back("PowerFactor  = " + FixedText(PF, 3));
    m.push_back("");
    m.push_back("Delivered E  = " + FixedText(E, 3) + " Wh");
    m.push_back("Ohmic Loss   = " + FixedText(lossWh, 3) + " Wh (mean " + FixedText(lossWmean, 2) + " W)");
    m.push_back("Efficiency   = " + FixedText(efficiency, 2) + " %");
    form_.SetLines("MemoSimStats1", std::move(m));
  }

  // 6. A CC-CV run becomes the baseline of later pattern runs.
  const double curSei = seiFinal;
  // curT is negative whenever the SEI never stabilised, and the comparison treats that as unknown.
  const double curT = tDone / 60.0;
  const double curCe1 = FSimOut.CE1_pct;
  // Only a CC-CV run writes the baseline. It stays valid for every later pattern run until the
  // next CC-CV run replaces it.
  if (TrimLowerAscii(FLastPatType) == "cc_cv") {
    FBaseline_SEI_nm = curSei;
    FBaseline_t_min = curT;
    FBaseline_CE1_pct = curCe1;
    FBaseline_E_Wh = E;
    FBaseline_Q_Ah = Q;
    FBaseline_valid = true;
  }

  // 7. Comparison with the baseline.
  if (form_.Find("MemoSimStats2") != nullptr) {
    std::vector<std::string> m;
    if (!FBaseline_valid) {
      m.push_back("Run CC/CV first to set baseline");
    } else {
      const double cccvSei = FBaseline_SEI_nm, cccvT = FBaseline_t_min, cccvCe1 = FBaseline_CE1_pct;
      // A CE1 below 0 (no discharge) and a stabilisation time not above 0 (never) are not
      // figures: their cells and every gain built on them read "n/a".
      const bool tKnown = cccvT > 0 && curT > 0;
      const bool ce1Known = cccvCe1 >= 0 && curCe1 >= 0;
      const bool seiKnown = cccvSei > 0;
      auto cell = [](bool known, double v, int decimals) { return PadLeft(known ? FixedText(v, decimals) : "n/a", 8); };
      // For example, a CC-CV time of 120 min against 80 min gives 40 min saved (33.3 %) and a
      // throughput of 120 / 80 = 1.5x.
      const double tSaved = cccvT - curT;
      // The divisor is at least 1 min, which keeps a very short current time from inflating the
      // ratio.
      const double throughput = cccvT / std::max(curT, 1.0);
      // For example, a baseline SEI of 40 nm against 30 nm gives 25 % thinner. The 1e-6 floor only
      // matters when seiKnown is false, and then the figure is not printed.
      const double seiGain = Round4((cccvSei - curSei) * 100.0 / std::max(cccvSei, 1e-6));
      m.push_back("=== HX vs CC/CV Comparison ===");
      m.push_back("");
      m.push_back(PadRight("Metric", 14) + " " + PadLeft("CC/CV", 8) + " " + PadLeft("HX", 8));
      m.push_back(std::string(32, '-'));
      // The SEI cells always print a number; only the CE1 and time cells can read "n/a".
      m.push_back("SEI (nm)       " + PadLeft(FixedText(cccvSei, 1), 8) + " " + PadLeft(FixedText(curSei, 1), 8));
      m.push_back("CE1 (%)        " + cell(cccvCe1 >= 0, cccvCe1, 1) + " " + cell(curCe1 >= 0, curCe1, 1));
      m.push_back("t-done (min)   " + cell(cccvT > 0, cccvT, 0) + " " + cell(curT > 0, curT, 0));
      m.push_back("");
      m.push_back("--- Gains ---");
      m.push_back("Time saved     : " +
                  (tKnown ? FixedText(tSaved, 0) + " min (" + FixedText(tSaved * 100.0 / cccvT, 1) + "%)" : "n/a"));
      m.push_back("Throughput     : " + (tKnown ? FixedText(throughput, 2) + "x more cells/hr" : "n/a"));
      m.push_back("SEI quality    : " + (seiKnown ? FixedText(seiGain, 1) + "% thinner" : "n/a"));
      m.push_back("CE1 gain       : " + (ce1Known ? "+" + FixedText(curCe1 - cccvCe1, 1) + "%" : "n/a"));
    }
    form_.SetLines("MemoSimStats2", std::move(m));
  }

  // 8. The report record.
  TPdfMetrics& r = FLastMetrics;
  r.PatternName = FLastPatType;
  r.SEI_nm = curSei;
  r.CE1_pct = FSimOut.CE1_pct;
  r.t_done_min = curT;
  // The current and voltage the run simulated (the set-point after the current limits).
  r.I_rms_A = Irms;
  // The peak current uses the larger magnitude of either direction, so a discharge peak of -6 A
  // beats a charge peak of 5 A.
  r.I_pk_A = std::max(std::fabs(Imax), std::fabs(Imin));
  r.I_min_A = Imin;
  r.I_max_A = Imax;
  r.V_max_V = Vmax;
  r.Temp_min_C = Tmin;
  r.Temp_max_C = Tmax;
  r.Warnings = warnings;
  r.Q_Ah = FSimOut.Q_Ah;
  r.E_Wh = FSimOut.E_Wh;
  r.SOC_pct = FLastSOC_pct;
  r.HxFactor = P.HxFactor;
  r.k_diss = P.k_diss;
  r.k_CE1 = P.k_CE1;
  // The report's temperature is fixed at 25, whatever the parameters' Tamb_C is.
  r.Temp_C = 25;
  if (GChem && !GChem->FChemistry.empty()) {
    // The cell type joins the chemistry name with its capacity, for example "LFP_21700" and 5 Ah
    // give "LFP_21700 5Ah". Without a cell the capacity prints as 0.
    r.CellType = GChem->FChemistry + " " + FormatFloat("0.#", hasCell ? GChem->FCell->FCapacityAh : 0.0) + "Ah";
  } else {
    const Control* file = form_.Find("edChemFile");
    const std::string text = file != nullptr ? file->Text() : std::string();
    // The chemistry file's bare name stands in for the cell type, and an empty field gives
    // "Unknown".
    r.CellType = FileStem(text);
    if (r.CellType.empty()) r.CellType = "Unknown";
  }
  SayRunWarnings(warnings);
}

double TFormPreview::ScheduledTargetV() const {
  double target = 0.0;
  // The target is the highest scheduled step voltage. It is 0 when the schedule is empty or no
  // step is positive, and 0 disables the target warning.
  for (const TVStep& s : waveform.schedules.FVSched) target = std::max(target, s.V);
  return target;
}

void TFormPreview::SayRunWarnings(const std::vector<std::string>& warnings) {
  for (const std::string& w : warnings) startNotes.Say(form_, "Warning: " + w);
}

std::vector<std::string> RunPlausibilityWarnings(double chargeAh, double capacityAh, double vPeak, double vChemMax,
                                                 double vTarget) {
  std::vector<std::string> out;
  // The figures are compared as they are printed, so a warning never contradicts them.
  if (capacityAh > 0 && Round4(chargeAh) > Round4(capacityAh))
    out.push_back("the run put " + FixedText(chargeAh, 2) + " Ah into a " + FormatFloat("0.##", capacityAh) +
                  " Ah cell (" + FixedText(chargeAh * 100.0 / capacityAh, 0) + " %)");
  constexpr double kVoltTolerance = 0.005;  // half a unit of the printed 0.01 V
  // With a chemistry maximum of 3.65 V, a peak of 3.654 V passes, but a peak of 3.656 V is
  // reported.
  if (vChemMax > 0 && vPeak > vChemMax + kVoltTolerance)
    out.push_back("the terminal voltage reached " + FixedText(vPeak, 3) + " V, above the chemistry's maximum of " +
                  FixedText(vChemMax, 2) + " V");
  // The target warning is skipped when the target is at or above the chemistry maximum. In that
  // case any peak above the target already triggers the chemistry warning, so the same excess is
  // not reported twice.
  if (vTarget > 0 && vPeak > vTarget + kVoltTolerance && !(vChemMax > 0 && vTarget >= vChemMax))
    out.push_back("the terminal voltage reached " + FixedText(vPeak, 3) + " V, above the target voltage of " +
                  FixedText(vTarget, 2) + " V");
  return out;
}

}  // namespace voltaris
