/*
 * Draws the reference wave of the active pattern on the chWave chart. Each draw fills the
 * FSerWaveRef series with samples at kRateHz over a window chosen from the pattern's period, then
 * writes a Min/Avg/Max caption into a label and fixes the chart's axes. The Chem table (combo item
 * 2 with valid chem shapes) is drawn in place of any tab. The Bezier and Custom LUT point texts
 * are parsed once and reused until their edit's text changes.
 */
#include "waveform/reference_preview.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/number_format.h"
#include "common/unit_shapes.h"
#include "waveform/pattern_points.h"
#include "waveform/preview_chart.h"

namespace voltaris {

namespace {

// Fallback of the LUT duration read: NaN fails the `> 0` test, so the loaded chem cycle length is
// used when the edit gives no number.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A level for a label: two decimals with the user's decimal separator.
std::string Level(double v) { return FormatFloat("0.00", v); }

// "Min x.xx A   |   Avg x.xx A   |   Max x.xx A" of the wave the preview draws (its
// smallest, mean and largest point); the superpulse tab has two blanks around the bars.
// When the wave leaves the current limits, the run's set-point is cut to them: the caption
// adds what the limits make of it, "   |   limits 0.00..10.00 A: Avg x.xx A, Max x.xx A".
std::string WaveCaption(const std::vector<double>& ys, FormModel& form, bool narrow = false) {
  // An empty wave gives an empty caption and also avoids dividing by n = 0 below.
  if (ys.empty()) return {};
  const char* bar = narrow ? " A  |  " : " A   |   ";
  const auto [lo, hi] = std::minmax_element(ys.begin(), ys.end());
  double sum = 0.0;
  for (double y : ys) sum += y;
  const double n = static_cast<double>(ys.size());
  std::string caption = "Min " + Level(*lo) + bar + "Avg " + Level(sum / n) + bar + "Max " + Level(*hi) + " A";
  const Control* maxLim = form.Find("EdClampMax");
  const Control* minLim = form.Find("EdClampMin");
  // Without the limit edits the limits are 0..10 A.
  const double limHi = maxLim != nullptr ? maxLim->Number(10.0) : 10.0;
  const double limLo = minLim != nullptr ? minLim->Number(0.0) : 0.0;
  // Reversed limits add nothing, since std::clamp needs lo <= hi. Example: a wave of 2..12 A under
  // 0..10 A passes here, and every point above 10 counts as 10 in the cut average and maximum.
  if (limHi >= limLo && (*hi > limHi || *lo < limLo)) {
    double cut = 0.0, cutMax = -std::numeric_limits<double>::infinity();
    for (double y : ys) {
      const double c = std::clamp(y, limLo, limHi);
      cut += c;
      cutMax = std::max(cutMax, c);
    }
    caption += std::string(narrow ? "  |  " : "   |   ") + "limits " + Level(limLo) + ".." + Level(limHi) +
               " A: Avg " + Level(cut / n) + " A, Max " + Level(cutMax) + " A";
  }
  return caption;
}

// Window length times kRateHz, rounded, with at least 2 points, so a zero or negative window still
// draws a line.
size_t PointCount(double windowSec) {
  return static_cast<size_t>(std::max(2.0, std::nearbyint(windowSec * TReferencePreview::kRateHz)));
}

}  // namespace

// The smallest of 1, 10 or 100 s that exceeds the period, else 199 s. Example: 0.2 s gives 1 s and
// 2.5 s gives 10 s. A period of 150 s gives 199 s, less than two periods. A NaN period fails every
// test and gives 199 s.
double PreviewTotalSecFromPeriod(double periodSec) {
  if (periodSec < 1.0) return 1.0;
  if (periodSec < 10.0) return 10.0;
  if (periodSec < 100.0) return 100.0;
  return 199.0;
}

// Each control is looked up once here and may be null. Later uses check for null or read through
// ControlNumber with a default.
TReferencePreview::TReferencePreview(FormModel& form, const TPatternShapes& shapes)
    : form_(form),
      shapes_(shapes),
      chWave_(form.FindChart("chWave")),
      cbJsonType_(form.Find("cbJsonType")),
      edBezDur_(form.Find("EdBezDur")),
      edBezScaleMin_(form.Find("EdBezScaleMin")),
      edBezScaleMax_(form.Find("EdBezScaleMax")),
      edBezPoints_(form.Find("EdBezPoints")),
      edDampTau_(form.Find("EdDampTau")),
      edLUTDur_(form.Find("EdLUTDur")),
      edLUTMin_(form.Find("EdLUTMin")),
      edLUTMax_(form.Find("EdLUTMax")),
      edLUTPoints_(form.Find("EdLUTPoints")),
      chkInterp_(form.Find("chkInterp")),
      edtCC_A_(form.Find("edtCC_A")) {}

void TReferencePreview::EnsureWaveSeries() {
  if (chWave_ != nullptr) SetupWaveChart(*chWave_);
}

template <typename Sample>
void TReferencePreview::Fill(SeriesModel& series, double windowSec, Sample sample) {
  const size_t n = PointCount(windowSec);
  series.Clear();
  series.Reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRateHz;  // whole milliseconds, exactly
    series.Add(t, sample(t));
  }
}

// The left axis always includes 0 and adds 0.5 A of room. Example: levels 3 and 5 give 0..5.5, and
// levels -2 and 1 give -2.5..1.5.
void TReferencePreview::FinishAxes(ChartModel& chart, double windowSec, Levels levels, double bottomStep) {
  // The axis spans both levels whichever way round they were typed (a falling sigmoid
  // has I0 above I1), so the curve is never cut off.
  const double lo = std::min(levels.lower, levels.upper);
  const double hi = std::max(levels.lower, levels.upper);
  chart.left.SetFixed(std::min(lo - 0.5, 0.0), hi + 0.5);
  chart.bottom.SetFixed(0.0, windowSec > 0.0 ? windowSec : 1.0);
  chart.bottom.valueFormat = "0.0";
  chart.bottom.increment = bottomStep;
  chart.Invalidate();
}

// Returns false, leaving the tab preview to draw, unless the JSON type combo is on item 2 and the
// chem shapes are valid. A positive duration typed in the LUT edit overrides the chem cycle.
bool TReferencePreview::DrawChemTable(ChartModel& chart, SeriesModel& series) {
  if (cbJsonType_ == nullptr || cbJsonType_->ItemIndex() != 2 || !shapes_.FChemValid) return false;
  double durMs = ControlNumber(edLUTDur_, kNaN);
  if (!(durMs > 0.0)) durMs = shapes_.FChemCycleMs;
  double periodSec = durMs / 1000.0;
  if (periodSec <= 1e-9) periodSec = 1.0;
  const double w = PreviewTotalSecFromPeriod(periodSec);
  Fill(series, w, [&](double t) { return shapes_.ChemLutAtTime(t); });
  // The subscriber gets the drawn samples and their rate.
  if (onChemPreviewWave) onChemPreviewWave(series.Ys(), kRateHz);

  const Levels levels{ControlNumber(edLUTMin_, shapes_.FChemImin), ControlNumber(edLUTMax_, shapes_.FChemImax)};
  form_.SetControlCaption("lblsineavg", WaveCaption(series.Ys(), form_));
  // Coarser ticks than the tab previews use. Example: a 199 s window gets a tick every 20 s.
  const double step = w <= 1.0 ? 0.1 : w <= 10.0 ? 1.0 : w <= 100.0 ? 10.0 : 20.0;
  FinishAxes(chart, w, levels, step);
  return true;
}

const std::vector<double>& TReferencePreview::PreviewBezierYs() const {
  // With no edit, `text` is bezText_ itself, so only the first call parses.
  const std::string& text = edBezPoints_ ? edBezPoints_->Text() : bezText_;
  if (!bezCached_ || text != bezText_) {
    bezText_ = text;
    // This reading counts unreadable items as 0 rather than dropping them, as the run's
    // ExtractBezierNumbers does, so preview and run can differ on odd text.
    bezYs_ = BezierYValues(ReadPreviewBezierNumbers(bezText_));
    bezCached_ = true;
  }
  return bezYs_;
}

const std::vector<double>& TReferencePreview::LutPoints() const {
  const std::string& text = edLUTPoints_ ? edLUTPoints_->Text() : lutText_;
  if (!lutCached_ || text != lutText_) {
    lutText_ = text;
    lutPoints_ = ParsePoints(lutText_);
    lutCached_ = true;
  }
  return lutPoints_;
}

void TReferencePreview::DrawReferenceWave() {
  if (chWave_ == nullptr) return;
  SeriesModel* series = chWave_->FindSeries("FSerWaveRef");
  if (series == nullptr) return;  // the chart series are not set up yet
  // The chem table takes precedence over every pattern tab.
  if (DrawChemTable(*chWave_, *series)) return;

  const TPatternKind kind = shapes_.ActiveKind();
  const TPatternTab* tab = PatternTabOf(kind);
  if (tab == nullptr) return;
  const std::string label(tab->avgLabel);
  double w = 1.0;
  Levels levels;
  std::string caption;

  switch (kind) {
    case TPatternKind::Sine: {
      double iMin = 0, iMax = 0, f = 0;
      shapes_.GetSineParamsFromUI(iMin, iMax, f);
      // Above 1 Hz one second is shown, otherwise ten. Example: 0.5 Hz shows 5 periods.
      w = f > 1.0 ? 1.0 : 10.0;
      Fill(*series, w, [&](double t) { return SineAt(iMin, iMax, f, t); });
      levels = {iMin, iMax};
      break;
    }
    case TPatternKind::Superpulse: {
      const TSuperpulse p = shapes_.ReadSuperpulse();
      w = PreviewTotalSecFromPeriod(p.PeriodMs() / 1000.0);
      Fill(*series, w, [&](double t) { return p.At(t); });
      levels = {std::min({p.baseA, p.topA, p.superTopA}), std::max({p.baseA, p.topA, p.superTopA})};
      // Superpulse uses the narrow caption; setting it here keeps the default caption below from
      // replacing it.
      caption = WaveCaption(series->Ys(), form_, /*narrow=*/true);
      break;
    }
    case TPatternKind::Tangential: {
      const TTangential p = shapes_.ReadTangential();
      w = PreviewTotalSecFromPeriod(p.PeriodMs() / 1000.0);
      Fill(*series, w, [&](double t) { return p.At(t); });
      levels = {std::min(p.baseA, p.peakA), std::max(p.baseA, p.peakA)};
      break;
    }
    case TPatternKind::Parabola: {
      const TParabola p = shapes_.ReadParabola();
      w = PreviewTotalSecFromPeriod(p.PeriodSec());
      Fill(*series, w, [&](double t) { return p.At(t); });
      levels = {std::min(p.i0, p.i1), std::max(p.i0, p.i1)};
      break;
    }
    case TPatternKind::Trapezoid: {
      const TTrapezoid p = shapes_.ReadTrapezoid();
      w = PreviewTotalSecFromPeriod(p.PeriodSec());
      Fill(*series, w, [&](double t) { return p.PreviewAt(t); });
      levels = {p.baseA, p.topA};
      break;
    }
    case TPatternKind::Bezier: {
      const std::vector<double>& ys = PreviewBezierYs();
      if (ys.empty()) return;  // too few points: the previous preview stays
      TBezier p;
      p.durMs = ControlNumber(edBezDur_, 200);
      p.scaleMin = ControlNumber(edBezScaleMin_, 0);
      p.scaleMax = ControlNumber(edBezScaleMax_, 60);
      w = PreviewTotalSecFromPeriod(p.PeriodSec());
      // The curve in Bernstein form, many points side by side (see BezierPreviewFill).
      const double periodSec = p.PeriodSec();
      const size_t n = PointCount(w);
      std::vector<double> u(n), b(n);
      // Each point's time divided by the period, passed through Frac, so the same curve repeats
      // once per period.
      for (size_t i = 0; i < n; ++i) u[i] = Frac(static_cast<double>(i) / kRateHz / periodSec);
      BezierPreviewFill(ys, u.data(), b.data(), n);
      series->Clear();
      series->Reserve(n);
      for (size_t i = 0; i < n; ++i)
        series->Add(static_cast<double>(i) / kRateHz, p.scaleMin + Clamp01(b[i]) * (p.scaleMax - p.scaleMin));
      levels = {p.scaleMin, p.scaleMax};
      break;
    }
    case TPatternKind::Triangle: {
      const TTriangle p = shapes_.ReadTriangle();
      w = PreviewTotalSecFromPeriod(p.PeriodSec());
      Fill(*series, w, [&](double t) { return p.At(t); });
      levels = {p.iMin, p.iMax};
      break;
    }
    case TPatternKind::Sigmoid: {
      const TSigmoid p = shapes_.ReadSigmoid();
      w = PreviewTotalSecFromPeriod(p.PeriodSec());
      Fill(*series, w, [&](double t) { return p.At(t); });
      levels = {p.i0, p.i1};
      break;
    }
    case TPatternKind::Gaussian: {
      const TGaussian p = shapes_.ReadGaussian();
      w = PreviewTotalSecFromPeriod(p.PeriodSec());
      Fill(*series, w, [&](double t) { return p.At(t); });
      levels = {p.iMin, p.iMax};
      break;
    }
    case TPatternKind::DampedSine: {
      const TDampedSine p = shapes_.ReadDampedSine();
      const double tauSec = ControlNumber(edDampTau_, 0.5);  // the preview reads Tau as seconds
      // Same window rule as the sine.
      w = p.FreqHz() > 1.0 ? 1.0 : 10.0;
      Fill(*series, w, [&](double t) { return p.PreviewAt(t, tauSec); });
      levels = {p.iMin, p.iMax};
      break;
    }
    case TPatternKind::Exponential: {
      const TExponential p = shapes_.ReadExponential();
      w = PreviewTotalSecFromPeriod(p.PeriodSec());
      Fill(*series, w, [&](double t) { return p.At(t); });
      levels = {p.i0, p.i1};
      break;
    }
    case TPatternKind::CustomLut: {
      // The typed table is used when it has at least 2 points, otherwise the loaded chem LUT.
      // Whenever a chem LUT is loaded, its levels and cycle length apply, even to a typed table.
      const bool loaded = shapes_.FChemLUT.size() >= 2;
      const std::vector<double>* table = &LutPoints();
      if (table->size() < 2 && loaded) table = &shapes_.FChemLUT;
      if (table->size() < 2) return;  // too few points: the previous preview stays
      double durMs = shapes_.FChemCycleMs;
      if (loaded) {
        levels = {shapes_.FChemImin, shapes_.FChemImax};
      } else {
        levels = {ControlNumber(edLUTMin_, 3), ControlNumber(edLUTMax_, 5)};
        durMs = ControlNumber(edLUTDur_, 200);
        if (durMs <= 0.0) durMs = 200.0;
      }
      double periodSec = durMs / 1000.0;
      // Keeps the period away from zero before time is divided by it.
      if (periodSec <= 1e-9) periodSec = 1.0;
      const bool interpolate = chkInterp_ != nullptr && chkInterp_->Checked();
      w = PreviewTotalSecFromPeriod(periodSec);
      Fill(*series, w,
           [&](double t) { return LutPreviewAt(*table, levels.lower, levels.upper, periodSec, interpolate, t); });
      break;
    }
    case TPatternKind::CcCv: {
      // A constant current over 10 s. The levels include 0, so a negative value still shows, and
      // the caption is built here rather than from the wave.
      const double cc = ControlNumber(edtCC_A_, 1);
      w = 10.0;
      Fill(*series, w, [&](double) { return cc; });
      levels = {std::min(0.0, cc), std::max(0.0, cc)};
      caption = "CC " + Level(cc) + " A   |   Avg " + Level(cc) + " A";
      break;
    }
    // No pattern leaves the chart, label and axes as they were.
    case TPatternKind::None:
      return;
  }

  // Tabs that built no caption get the default one, written to the tab's average label. Bottom
  // ticks fall every 0.1 s for a 1 s window and every second otherwise.
  if (caption.empty()) caption = WaveCaption(series->Ys(), form_);
  form_.SetControlCaption(label, caption);
  FinishAxes(*chWave_, w, levels, w <= 1.0 ? 0.1 : 1.0);
}

}  // namespace voltaris
