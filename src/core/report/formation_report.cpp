/*
 * Builds a multi-page PDF formation report in memory from a metrics record, a list of pattern
 * results and optional chart rasters, then writes it to a file. BuildPdf reserves object numbers,
 * renders each chart through the caller's raster callback and records which pictures exist in a
 * ReportBuilder's flags. The builder always draws pages one and two, draws page three only when a
 * 3D picture or profile chart exists, and draws page four only when AI analysis text is present.
 * Page contents are produced before the font objects are numbered, because the extra fonts the
 * text needs are known only from the finished pages. The file is then emitted in a fixed order:
 * header, catalog, page tree, pages, contents, images, fonts, document information and
 * cross-reference.
 */
#include "report/formation_report.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "common/utf8.h"
#include "documents/text_file.h"
#include "report/pdf_writer.h"

namespace voltaris {

namespace {

using pdf::FF;
using pdf::FF0;
using pdf::TPdfPage;

// Report colours in units of 1e-4: accent red and navy.
constexpr int HX_R = 8940, HX_G = 1140, HX_B = 1140;
constexpr int NV_R = 940, NV_G = 1650, NV_B = 3060;

// These set the fill colour used for text. Each caller resets it to black with "0 0 0 rg" after
// its coloured text, so later text is not tinted.
void Red(TPdfPage& p) { p.SetRGB(HX_R / 10000.0, HX_G / 10000.0, HX_B / 10000.0); }
void Navy(TPdfPage& p) { p.SetRGB(NV_R / 10000.0, NV_G / 10000.0, NV_B / 10000.0); }
void Grey(TPdfPage& p, double v) { p.SetRGB(v, v, v); }

// A red rule across the page.
void RedRule(TPdfPage& p, double y, double width) {
  p.SetStroke(HX_R / 10000.0, HX_G / 10000.0, HX_B / 10000.0);
  p.HLine(0, pdf::PW, y, width);
  // "0 0 0 RG" restores a black stroke, so the next line drawn after the rule is not red.
  p.Add("0 0 0 RG");
}

// Draws a 0.3-point rule from x1 to x2. grey is one value used for all three stroke components,
// from 0 (black) to 1 (white).
void GreyRule(TPdfPage& p, double x1, double x2, double y, double grey) {
  p.SetStroke(grey, grey, grey);
  p.HLine(x1, x2, y, 0.3);
  p.Add("0 0 0 RG");
}

// Draws a grey vertical divider between page columns, and then resets the stroke to black as the
// rules do.
void GreyVLine(TPdfPage& p, double x, double y1, double y2, double grey) {
  p.SetStroke(grey, grey, grey);
  p.VLine(x, y1, y2);
  p.Add("0 0 0 RG");
}

// Every byte up to the space character counts as blank, control bytes included. Bytes 128 and up
// do not, because of the unsigned cast, so trimming never cuts into UTF-8 sequences.
bool IsBlank(unsigned char c) { return c <= ' '; }

// Strips blank bytes from both ends. For example, "\t ab \r" gives "ab", and an all-blank input
// gives "".
std::string Trim(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && IsBlank(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && IsBlank(static_cast<unsigned char>(s[b - 1]))) --b;
  return std::string(s.substr(a, b - a));
}

bool Contains(const std::string& s, std::string_view part) { return s.find(part) != std::string::npos; }

void EraseAll(std::string& s, std::string_view part) {
  // The search resumes at the erase position, so "a**b" with "**" gives "ab". "***" gives "*",
  // because the leftover star no longer forms a pair.
  for (size_t pos = s.find(part); pos != std::string::npos; pos = s.find(part, pos)) s.erase(pos, part.size());
}

// Compares byte by byte with std::tolower in the current C locale. Strings of different lengths
// never match.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The objects of one report file, numbered as the writer hands them out.
struct ReportObjects {
  // Zero means the object was not allocated. BuildPdf tests hdr and ftr this way, and the 3D and
  // AI fields stay zero when those pages are left out.
  int hdr = 0, ftr = 0, sim = 0, sei = 0, wave = 0, ocv = 0, temp = 0, f1 = 0, f2 = 0;
  int page3 = 0, content3 = 0, img3D = 0, imgProf = 0;
  int page4 = 0, content4 = 0;
};

// Draws the report pages onto TPdfPage buffers. It keeps references to the metrics and results, so
// both must outlive it. Its has* flags must be set before any page is drawn, because they choose
// between pictures and placeholders and feed the page count in every footer.
class ReportBuilder {
 public:
  ReportBuilder(const TPdfMetrics& m, const std::vector<TPatternResult>& results, std::string stamp)
      : m_(m), results_(results), stamp_(std::move(stamp)) {}

  bool hasHdr = false, hasFtr = false, has3D = false, hasAI = false;
  bool hasWave = false, hasSim = false, hasSEI = false, hasOCV = false, hasTemp = false;
  bool has3DImage = false, hasProfImage = false;

  // Pages one and two always exist. For example, with the 3D page and no AI text the total is 3,
  // and with both extra pages it is 4.
  int TotalPages() const { return 2 + (has3D ? 1 : 0) + (hasAI ? 1 : 0); }

  TPdfPage Page1() const;
  TPdfPage Page2() const;
  TPdfPage Page3() const;
  TPdfPage Page4() const;

 private:
  // Places full-width artwork: the header is 595 points wide at y 762 with height 80, and the
  // footer sits at y 0 with height 77.
  void AntHdrFtr(TPdfPage& p) const {
    if (hasHdr) p.PdfImg("ImHdr", 0, 762, 595, 80);
    if (hasFtr) p.PdfImg("ImFtr", 0, 0, 595, 77);
  }
  // The artwork of the extra pages, inset to the margins.
  void ExtraPageArtwork(TPdfPage& p) const {
    if (hasHdr) p.PdfImg("ImHdr", 20, 762, 555, 80);
    if (hasFtr) p.PdfImg("ImFtr", 20, 0, 555, 77);
  }
  // The "Page n/m" total comes from TotalPages, so the flags must be final before any footer is
  // drawn.
  void AddFooterLine(TPdfPage& p, int page) const {
    Navy(p);
    p.Tx("Voltaris v5.1   " + stamp_ + "   Pattern: " + m_.PatternName + "   Page " + std::to_string(page) + "/" +
             std::to_string(TotalPages()),
         20, 10, 6);
    p.Add("0 0 0 rg");
  }
  void EnergyColumns(TPdfPage& p) const;
  void ComparisonTable(TPdfPage& p) const;
  // A chart place without its picture (the command line draws no charts): a thin frame
  // and two centred lines saying where the picture comes from.
  static void EmptyPlace(TPdfPage& p, double x, double y, double w, double h, const std::string& line1,
                         const std::string& line2) {
    // The frame is a raw rectangle operator with a 0.5-point light-grey stroke; the stroke colour
    // is reset right after it.
    p.SetStroke(0.75, 0.75, 0.75);
    p.Add("0.50 w " + FF(x, 1) + " " + FF(y, 1) + " " + FF(w, 1) + " " + FF(h, 1) + " re S");
    p.Add("0 0 0 RG");
    Grey(p, 0.45);
    // Helvetica is about half a point wide per point of size on average.
    const auto centred = [&](const std::string& text, double size, double ty) {
      // For example, a 26-byte line at size 7 is taken as 91 points wide, so in a 555-point box it
      // starts 232 points in. Width counts bytes, not characters, and a line wider than the box
      // starts 2 points in.
      const double width = static_cast<double>(text.size()) * size * 0.5;
      p.Tx(text, x + std::max(2.0, (w - width) / 2), ty, size);
    };
    // The first line sits just above the box's middle, and the smaller second line sits 10 points
    // lower.
    centred(line1, 7, y + h / 2 + 2);
    centred(line2, 5.5, y + h / 2 - 8);
    p.Add("0 0 0 rg");
  }
  // The name must match a key BuildPdf puts in the shared XObject dictionary. has says whether
  // that image object was actually produced.
  static void ChartPlace(TPdfPage& p, bool has, std::string_view name, int x, int y, int w, int h) {
    if (has)
      p.PdfImg(name, x, y, w, h);
    else
      EmptyPlace(p, x, y, w, h, "Chart drawn by the window",
                 "export the report from the Voltaris window to see it");
  }

  // Borrowed references; the builder copies neither the metrics nor the results.
  const TPdfMetrics& m_;
  const std::vector<TPatternResult>& results_;
  std::string stamp_;
};

// Page one shows the waveform chart and its parameters, the summary line, the simulation chart,
// and the energy and comparison columns. Coordinates are points from the bottom-left corner, so
// each section further down has a lower y.
TPdfPage ReportBuilder::Page1() const {
  TPdfPage p;
  AntHdrFtr(p);
  RedRule(p, 762, 1.5);
  Red(p);
  p.TxB("Formation Waveform", 20, 740, 7);
  p.TxB("Waveform Parameters", 363, 740, 7);
  p.Add("0 0 0 rg");
  ChartPlace(p, hasWave, "ImWave", 20, 616, 335, 110);
  GreyVLine(p, 359, 616, 743, 0.7);

  // Waveform parameters, two label/value pairs a row.
  const double x = 367;
  // row() lowers y by 11 for each row, so the protocol block starts below however many parameter
  // rows were drawn.
  double y = 727;
  const auto row = [&](const std::string& l1, const std::string& v1, const std::string& l2, const std::string& v2) {
    p.Tx(l1, x, y, 6.5);
    p.Tx(v1, x + 45, y, 6.5);
    p.Tx(l2, x + 95, y, 6.5);
    p.Tx(v2, x + 140, y, 6.5);
    y -= 11;
  };
  row("I-min", FF(m_.I_min_A, 2) + " A", "I-max", FF(m_.I_max_A, 2) + " A");
  row("Freq", FF(m_.Freq_Hz, 2) + " Hz", "I-rms", FF(m_.I_rms_A, 3) + " A");
  row("V-min", FF(m_.V_min_V, 2) + " V", "V-max", FF(m_.V_max_V, 2) + " V");
  row("I-pk", FF(m_.I_pk_A, 3) + " A", "SOC", FF(m_.SOC_pct, 1) + " %");

  // The protocol: step schedules and ramps.
  y -= 13;
  // The rule sits under the last parameter row, and the Protocol heading follows 4 points lower.
  GreyRule(p, 367, 575, y + 2, 0.65);
  y -= 4;
  p.TxB("Protocol", 367, y, 6.5);
  y -= 11;
  const auto line = [&](const std::string& text) {
    p.Tx(text, 367, y, 5.5);
    y -= 9;
  };
  // Each protocol line is printed only when present. A ramp line needs a positive up time, and its
  // down time is shown even when zero.
  if (!m_.VStepText.empty()) line("V: " + m_.VStepText);
  if (!m_.IStepText.empty()) line("I: " + m_.IStepText);
  if (m_.VRampUpS > 0) line("V-ramp: up=" + FF0(m_.VRampUpS) + "s dn=" + FF0(m_.VRampDnS) + "s");
  if (m_.IRampUpS > 0) line("I-ramp: up=" + FF0(m_.IRampUpS) + "s dn=" + FF0(m_.IRampDnS) + "s");

  // Summary line.
  RedRule(p, 605, 0.8);
  // All summary values are joined into one string and placed at a single position, so long pattern
  // or cell names push the later values to the right.
  Grey(p, 0.2);
  p.Tx("Pattern: " + m_.PatternName + "  |  Cell: " + m_.CellType + "  |  SEI: " + FF(m_.SEI_nm, 1) + " nm" +
           "  |  CE1: " + FF(m_.CE1_pct, 2) + "%" + "  |  t: " + FF0(m_.t_done_min) + " min" +
           "  |  Hx: " + FF(m_.HxFactor, 3) + "  |  " + stamp_,
       20, 594, 6.5);
  p.Add("0 0 0 rg");

  // Current and voltage simulation.
  RedRule(p, 583, 0.8);
  Red(p);
  p.TxB("Current & Voltage Simulation", 20, 573, 8);
  p.Add("0 0 0 rg");
  ChartPlace(p, hasSim, "ImSim", 20, 402, 555, 167);

  // Energy summary and comparison.
  RedRule(p, 405, 0.8);
  Navy(p);
  p.TxB("Energy & Formation Summary", 20, 394, 9);
  p.TxB("HX vs CC/CV Comparison", 307, 394, 9);
  p.Add("0 0 0 rg");
  // EnergyColumns fills both columns under the two headings just drawn at y 394.
  EnergyColumns(p);
  AddFooterLine(p, 1);
  return p;
}

// The memo is split at the first line holding both "Metric" and "CC/CV", or holding "=== HX".
// Lines before it go in the left column and the rest go right. Without such a line, the whole memo
// goes left and the right column shows five fixed metrics.
void ReportBuilder::EnergyColumns(TPdfPage& p) const {
  const std::vector<std::string> lines = TVoltarisPdfExporter::SplitLines(m_.EnergyMemo);
  size_t split = lines.size();
  for (size_t i = 0; i < lines.size(); ++i)
    if ((Contains(lines[i], "Metric") && Contains(lines[i], "CC/CV")) || Contains(lines[i], "=== HX")) {
      split = i;
      break;
    }

  // Both columns stop once y falls below 85, just above the 77-point footer artwork, so surplus
  // lines are dropped. A "---" line becomes a grey rule taking 7 points, text lines take 13, and
  // blank lines take none.
  double y = 380;
  for (size_t i = 0; i < split && y >= 85; ++i) {
    const std::string s = Trim(lines[i]);
    if (Contains(s, "---")) {
      GreyRule(p, 20, 299, y + 4, 0.75);
      y -= 7;
    } else if (!s.empty()) {
      p.Add("0 0 0 rg");
      p.Tx(s, 20, y, 8);
      y -= 13;
    }
  }

  GreyVLine(p, 302, 85, 396, 0.65);

  const double x = 307;
  y = 380;
  // No split line was found, so the right column falls back to values taken straight from the
  // metrics.
  if (split == lines.size()) {
    for (const std::string& s :
         {"SEI:  " + FF(m_.SEI_nm, 1) + " nm", "CE1:  " + FF(m_.CE1_pct, 2) + " %", "Hx:   " + FF(m_.HxFactor, 3),
          "I-rms:" + FF(m_.I_rms_A, 3) + " A", "t:    " + FF0(m_.t_done_min) + " min"}) {
      p.Tx(s, x, y, 8);
      y -= 13;
    }
    return;
  }
  for (size_t i = split; i < lines.size() && y >= 85; ++i) {
    const std::string s = Trim(lines[i]);
    // The section's own heading lines are skipped, because the page already prints "HX vs CC/CV
    // Comparison" at y 394.
    if (Contains(s, "=== HX") || Contains(s, "HX vs CC/CV")) continue;
    if (Contains(s, "---")) {
      GreyRule(p, 307, 575, y + 4, 0.75);
      y -= 7;
    } else if (!s.empty()) {
      p.Tx(s, x, y, 8);
      y -= 13;
    }
  }
}

// Page two shows the SEI chart, the chemistry memo beside a cell parameter grid, the temperature
// and OCV charts with their values, and the comparison table.
TPdfPage ReportBuilder::Page2() const {
  TPdfPage p;
  AntHdrFtr(p);
  RedRule(p, 762, 1.5);
  Red(p);
  p.TxB("SEI Layer Growth", 20, 754, 8);
  p.Add("0 0 0 rg");
  ChartPlace(p, hasSEI, "ImSEI", 20, 587, 555, 155);

  RedRule(p, 576, 0.8);
  Navy(p);
  p.TxB("Chemical & SEI Metrics", 20, 566, 8);
  p.TxB("Cell Parameters", 305, 566, 8);
  p.Add("0 0 0 rg");

  // Chemistry metrics text.
  double y = 554;
  for (const std::string& raw : TVoltarisPdfExporter::SplitLines(m_.ChemMemo)) {
    // Chemistry lines stop below y 416, above the rule at 400. Blank and "---" lines only add a
    // 4-point gap, and text lines take 9.
    if (y < 416) break;
    const std::string s = Trim(raw);
    if (s.empty() || s == "---") {
      y -= 4;
      continue;
    }
    p.Tx(s, 20, y, 5.8);
    y -= 9;
  }

  // Cell parameters.
  const double x = 305;
  y = 554;
  p.Tx("Cell", x, y, 6.5);
  p.Tx(m_.CellType, x + 45, y, 6);
  y -= 10;
  // This grid uses 10-point rows and a narrower second column than page one's row helper.
  const auto row = [&](const std::string& l1, const std::string& v1, const std::string& l2, const std::string& v2) {
    p.Tx(l1, x, y, 6.5);
    p.Tx(v1, x + 45, y, 6.5);
    p.Tx(l2, x + 100, y, 6.5);
    p.Tx(v2, x + 135, y, 6.5);
    y -= 10;
  };
  row("Vnom", FF(m_.Vnom_V, 2) + " V", "Cap", FF(m_.CapAh, 1) + " Ah");
  row("R-int", FF(m_.Rint_mOhm, 1) + " mOhm", "R0", FF(m_.R0_mOhm, 1) + " mOhm");
  row("Mass", FF(m_.Mass_g, 1) + " g", "Cp", FF(m_.HeatCap_JpgK, 2) + " J/gK");
  row("T-amb", FF(m_.Temp_C, 1) + " C", "Hx", FF(m_.HxFactor, 3));
  row("k_diss", FF(m_.k_diss, 4), "k_CE1", FF(m_.k_CE1, 3));

  // Temperature and OCV.
  GreyVLine(p, 300, 411, 568, 0.7);
  RedRule(p, 400, 0.8);
  Red(p);
  p.TxB("Temperature", 20, 393, 7.5);
  p.TxB("OCV vs SOC", 270, 393, 7.5);
  p.Add("0 0 0 rg");
  ChartPlace(p, hasTemp, "ImT", 20, 260, 165, 130);
  ChartPlace(p, hasOCV, "ImOCV", 270, 260, 165, 130);
  GreyVLine(p, 263, 257, 397, 0.7);

  // Prints label/value lists beside each small chart, from y 388 down in 10-point steps. For
  // example, the six OCV-side rows end at y 338, above the chart bottom at 260.
  const auto pairs = [&](double lx, double vx, const std::vector<std::pair<std::string, std::string>>& rows) {
    double yy = 388;
    for (const auto& [label, value] : rows) {
      p.Tx(label, lx, yy, 6);
      p.Tx(value, vx, yy, 6);
      yy -= 10;
    }
  };
  pairs(188, 230,
        {{"T-min", FF(m_.Temp_min_C, 2) + " C"}, {"T-max", FF(m_.Temp_max_C, 2) + " C"},
         {"T-amb", FF(m_.Temp_C, 2) + " C"}});
  pairs(438, 480,
        {{"SOC", FF(m_.SOC_pct, 1) + " %"},
         {"CE1", FF(m_.CE1_pct, 2) + " %"},
         {"I-rms", FF(m_.I_rms_A, 3) + " A"},
         {"I-pk", FF(m_.I_pk_A, 3) + " A"},
         {"SEI", FF(m_.SEI_nm, 1) + " nm"},
         {"t", FF0(m_.t_done_min) + " min"}});

  RedRule(p, 249, 0.8);
  Navy(p);
  p.TxB("Pattern Performance vs CC/CV", 20, 243, 8);
  p.Add("0 0 0 rg");
  ComparisonTable(p);
  AddFooterLine(p, 2);
  return p;
}

// The reference row is the first result named "CC/CV" or "CCCV" in any case. It is drawn on a pale
// band, followed by only the first active result on green with its relative differences to the
// reference.
void ReportBuilder::ComparisonTable(TPdfPage& p) const {
  const TPatternResult* ref = nullptr;
  for (const TPatternResult& r : results_)
    if (EqualsNoCase(r.Name, "CC/CV") || EqualsNoCase(r.Name, "CCCV")) {
      ref = &r;
      break;
    }
  // Without a reference all three bases are 0, so the checks below leave the difference columns
  // empty.
  const int64_t refSEI = ref ? ToFixed4(ref->SEI_nm) : 0;
  const int64_t refCE1 = ref ? ToFixed4(ref->CE1_pct) : 0;
  const int64_t refWh = ref ? ToFixed4(ref->E_Wh) : 0;

  // The header band is navy with white bold labels; each pair gives a label and its x position.
  p.FillRect(20, 230, 555, 13, NV_R / 10000.0, NV_G / 10000.0, NV_B / 10000.0);
  p.SetRGB(1, 1, 1);
  const std::pair<const char*, double> head[] = {{"Pattern", 23}, {"SEI nm", 110}, {"CE1 %", 170},
                                                 {"min", 225},    {"Wh", 275},     {"dSEI%", 325},
                                                 {"dCE1%", 378},  {"dWh%", 431},   {"Hx", 484}};
  for (const auto& [text, hx] : head) p.TxB(text, hx, 231, 5.5);
  p.Add("0 0 0 rg");
  double y = 217;

  const auto values = [&](const TPatternResult& r) {
    p.Tx(FF(r.SEI_nm, 1), 110, y, 5.5);
    p.Tx(FF(r.CE1_pct, 2), 170, y, 5.5);
    p.Tx(FF0(r.t_min), 225, y, 5.5);
    p.Tx(FF(r.E_Wh, 2), 275, y, 5.5);
  };
  if (ref != nullptr) {
    p.FillRect(20, y - 1, 555, 13, 0.95, 0.95, 0.97);
    p.Tx("   " + ref->Name, 23, y, 5.5);
    values(*ref);
    p.Add("0 0 0 rg");
    y -= 14;
  }
  for (const TPatternResult& r : results_) {
    if (!r.IsActive) continue;
    p.FillRect(20, y - 1, 555, 13, 0.84, 0.96, 0.82);
    p.SetRGB(0.05, 0.45, 0.05);
    p.TxB(">> " + r.Name, 23, y, 5.5);
    p.Add("0 0 0 rg");
    values(r);
    // Zero or positive values show in green with a leading "+", so zero reads "+0.0%". Negative
    // values show in red.
    const auto diff = [&](double d, double x) {
      if (d >= 0) {
        p.SetRGB(0, 0.48, 0);
        p.Tx("+" + FF(d, 1) + "%", x, y, 5.5);
      } else {
        p.SetRGB(0.65, 0.1, 0.1);
        p.Tx(FF(d, 1) + "%", x, y, 5.5);
      }
    };
    // dSEI and dWh count a value below the reference as positive, while dCE1 counts a value above
    // it as positive. For example, with ToFixed4 values of 200000 for the reference SEI and 180000
    // for this row, dSEI is 20000/200000*100 = +10.0%. A base below 1 skips the column and so
    // avoids dividing by zero.
    if (refSEI >= 1)
      diff(static_cast<double>(refSEI - ToFixed4(r.SEI_nm)) / static_cast<double>(refSEI) * 100.0, 325);
    if (refCE1 >= 1)
      diff(static_cast<double>(ToFixed4(r.CE1_pct) - refCE1) / static_cast<double>(refCE1) * 100.0, 378);
    if (refWh >= 1) diff(static_cast<double>(refWh - ToFixed4(r.E_Wh)) / static_cast<double>(refWh) * 100.0, 431);
    p.Add("0 0 0 rg");
    // The Hx column shows the metrics' HxFactor, not a field of the result row.
    p.Tx(FF(m_.HxFactor, 3), 484, y, 5.5);
    break;  // one active row
  }
}

// BuildPdf calls this only when a 3D picture or profile chart exists. The 3D image and the profile
// each fall back to a placeholder independently.
TPdfPage ReportBuilder::Page3() const {
  TPdfPage p;
  ExtraPageArtwork(p);
  Navy(p);
  p.TxB("SEI 3D Spatial Analysis", 20, 720, 12);
  p.SetRGB(0, 0, 0);
  p.Tx("SEI Growth Surface \u2014 Electrode Position vs Formation Time", 20, 706, 8);
  p.HLine(20, 575, 700, 0.5);
  if (has3DImage)
    p.PdfImg("ImSEI3D", 20, 420, 555, 265);
  else
    EmptyPlace(p, 20, 420, 555, 265, "3D surface drawn by the window's SEI 3D view",
               "export the report from the Voltaris window (with WebGL) to see it");
  p.HLine(20, 575, 410, 0.5);
  Navy(p);
  p.TxB("SEI(x) Final Profile \u2014 Pattern Comparison", 20, 400, 8);
  p.SetRGB(0, 0, 0);
  ChartPlace(p, hasProfImage, "ImSEI3DProf", 20, 240, 555, 150);
  p.HLine(20, 575, 230, 0.5);
  AddFooterLine(p, 3);
  Grey(p, 0.4);
  // The grey note goes below the profile section at y 218, after the footer line has been drawn.
  p.Tx("Note: SEI spatial model based on electrochemical kinetics (Arrhenius + Butler-Volmer). Tab effect: current "
       "density gradient along electrode. Halvora pattern reduces Tab ratio.",
       20, 218, 7);
  p.SetRGB(0, 0, 0);
  return p;
}

// Page four is the AI text page; its footer number is 4 after a 3D page and 3 without one.
TPdfPage ReportBuilder::Page4() const {
  TPdfPage p;
  ExtraPageArtwork(p);
  Navy(p);
  p.TxB("AI Formation Analysis (Claude)", 20, 720, 12);
  if (!m_.AIPattern.empty()) p.Tx("Recommended Pattern: " + m_.AIPattern, 300, 720, 9);
  p.SetRGB(0, 0, 0);
  p.HLine(20, 575, 708, 0.5);
  double y = 698;
  // Cleaned lines at size 6 are placed 9 points apart and stop below y 88. Starting from 698, that
  // allows 68 lines, and the rest are dropped.
  for (const std::string& s : TVoltarisPdfExporter::CleanAIText(m_.AIAnalysis)) {
    if (y < 88) break;
    p.Tx(s, 20, y, 6);
    y -= 9;
  }
  AddFooterLine(p, has3D ? 4 : 3);
  return p;
}

// Every page names object 2 as its parent and carries the same font and XObject resource entries.
// The media box comes from the page size constants.
std::string PageObject(int obj, int contents, const std::string& fonts, const std::string& xobjects) {
  return std::to_string(obj) + " 0 obj << /Type /Page /Parent 2 0 R\n/MediaBox [0 0 " + std::to_string(pdf::PW) +
         " " + std::to_string(pdf::PH) + "]\n/Contents " + std::to_string(contents) + " 0 R\n/Resources << /Font << " +
         fonts + " >> " + xobjects + " >>\n>> endobj";
}

// The account's name for the document's author: the full name of the user's entry, else
// the login name; "" when neither is known.
std::string AccountName() {
  // getpwuid can return null when the user has no entry, and then the name is unknown.
  const passwd* pw = ::getpwuid(::getuid());
  if (pw == nullptr) return "";
  std::string full = pw->pw_gecos != nullptr ? pw->pw_gecos : "";
  // Keeps the part of the GECOS field before the first comma. When there is no comma, find returns
  // npos and substr keeps everything, so "Full Name,Room 1" gives "Full Name".
  full = full.substr(0, full.find(','));
  if (!Trim(full).empty()) return Trim(full);
  return pw->pw_name != nullptr ? pw->pw_name : "";
}

// "D:YYYYMMDDHHmmSS+HH'mm'" of the page stamp "yyyy-mm-dd hh:nn" (the local time the
// report was made) with the local offset from UTC.
std::string PdfDate(const std::string& stamp) {
  // Keeps only the stamp's digits. A "yyyy-mm-dd hh:nn" stamp yields 12 digits, and any other
  // count falls back to twelve zeros.
  std::string digits;
  for (char c : stamp)
    if (c >= '0' && c <= '9') digits += c;
  if (digits.size() != 12) digits = "000000000000";
  // The offset is the one in force when the file is written, not at the stamp's time. tm_gmtoff is
  // the number of seconds east of UTC.
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  // The offset is clamped below 24 hours so the hours fit two digits. For example, 3600 seconds
  // gives 60 minutes and the zone "+01'00'", and -16200 gives "-04'30'".
  const int offsetMin = static_cast<int>(std::clamp<long>(local.tm_gmtoff / 60, -1439, 1439));
  char zone[32];
  std::snprintf(zone, sizeof zone, "%c%02d'%02d'", offsetMin < 0 ? '-' : '+', std::abs(offsetMin) / 60,
                std::abs(offsetMin) % 60);
  // Seconds are written as "00" because the stamp only goes down to minutes.
  return "D:" + digits + "00" + zone;
}

// The document information: what the report is, whose and when it was made.
std::string InfoObject(int obj, const TPdfMetrics& m, const std::string& stamp) {
  // Missing author, pattern or cell names are replaced by generic words, so the title and subject
  // never contain empty gaps.
  std::string author = AccountName();
  if (author.empty()) author = "Voltaris user";
  const std::string pattern = m.PatternName.empty() ? std::string("unknown pattern") : m.PatternName;
  const std::string cell = m.CellType.empty() ? std::string("unknown cell") : m.CellType;
  return std::to_string(obj) + " 0 obj\n<< /Title " + pdf::PdfTextString("Voltaris Formation Report: " + pattern) +
         "\n/Author " + pdf::PdfTextString(author) + "\n/Subject " +
         pdf::PdfTextString("Formation of a " + cell + " cell with the " + pattern +
                            " pattern: SEI growth, energy, temperature and CC/CV comparison") +
         "\n/Creator " + pdf::PdfTextString("Voltaris v5.1") + "\n/Producer " +
         pdf::PdfTextString("Voltaris PDF writer") + "\n/CreationDate " + pdf::PdfTextString(PdfDate(stamp)) +
         " >>\nendobj";
}

}  // namespace

// Saves the chart's panel, back and back-wall settings, makes them white and hides the back wall
// while the scope lives; the destructor puts the saved values back. The chart is held by reference
// and must outlive the scope.
TWhiteChartScope::TWhiteChartScope(ChartModel& chart)
    : chart_(chart),
      panel_(chart.style.panelColor),
      back_(chart.style.backColor),
      brush_(chart.style.backWallBrush),
      wallVisible_(chart.style.backWallVisible) {
  constexpr Rgb kWhite{255, 255, 255};
  chart.style.panelColor = kWhite;
  chart.style.backColor = kWhite;
  chart.style.backWallBrush = kWhite;
  chart.style.backWallVisible = false;
}

TWhiteChartScope::~TWhiteChartScope() {
  chart_.style.panelColor = panel_;
  chart_.style.backColor = back_;
  chart_.style.backWallBrush = brush_;
  chart_.style.backWallVisible = wallVisible_;
}

// CR, LF and CRLF each end a line, and empty middle lines are kept. For example, "a\r\n\nb" gives
// "a", "" and "b".
std::vector<std::string> TVoltarisPdfExporter::SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  if (text.empty()) return lines;
  std::string cur;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(cur);
      cur.clear();
      // A CR directly followed by LF counts as a single break, not two.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      cur += c;
    }
  }
  // A final empty piece is dropped, so "a\n" gives one line. Empty text gives none.
  if (!cur.empty()) lines.push_back(cur);
  return lines;
}

// Turns markdown-like text into plain ASCII lines. It drops blank lines and table rows, strips
// heading marks, stars and backticks, replaces non-ASCII characters with spaces and shortens long
// lines.
std::vector<std::string> TVoltarisPdfExporter::CleanAIText(const std::string& text) {
  std::vector<std::string> out;
  for (const std::string& raw : SplitLines(text)) {
    std::string s = Trim(raw);
    if (s.empty()) continue;
    // Removes every leading '#', so "## Title" becomes " Title" and is trimmed later. A line made
    // only of '#' becomes empty.
    s.erase(0, s.find_first_not_of('#') == std::string::npos ? s.size() : s.find_first_not_of('#'));
    EraseAll(s, "**");
    EraseAll(s, "*");
    EraseAll(s, "`");
    if (!s.empty() && s[0] == '|') continue;  // markdown table rows
    std::u32string chars;
    // Each decoded code point of 128 or above becomes a space. A non-ASCII character at either end
    // then disappears in the Trim that follows.
    for (char32_t cp : DecodeUtf8(s)) chars += cp >= 128 ? U' ' : cp;
    std::string ascii(chars.begin(), chars.end());  // every code point is below 128 now
    ascii = Trim(ascii);
    if (ascii.empty()) continue;
    // Lines of 106 bytes or more are cut to 102 bytes plus "...", giving 105. A 105-byte line is
    // kept whole.
    if (ascii.size() >= 106) ascii = ascii.substr(0, 102) + "...";
    out.push_back(ascii);
  }
  return out;
}

std::string TVoltarisPdfExporter::NowStamp() {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  char buf[32];
  // The "yyyy-mm-dd hh:nn" result is 16 characters, well within the 32-byte buffer.
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &local);
  return buf;
}

std::string TVoltarisPdfExporter::BuildPdf(const TPdfMetrics& m, const std::vector<TPatternResult>& results,
                                           const TReportCharts& charts, const ChartRasterFn& render,
                                           const std::string& hdrPath, const std::string& ftrPath,
                                           const RgbRaster* bitmap3D, const std::filesystem::path& programDir,
                                           std::string dateTime) {
  // An empty dateTime means the report is stamped with the current local time.
  if (dateTime.empty()) dateTime = NowStamp();
  const std::string hdrFile = pdf::FindImg(hdrPath, "ZodOduzaz.jpg", programDir);
  const std::string ftrFile = pdf::FindImg(ftrPath, "RavEzivid.jpg", programDir);
  // Either picture source turns on page three; the two images are checked separately later.
  const bool has3D = (bitmap3D != nullptr && bitmap3D->Valid()) || charts.profile3D != nullptr;
  const bool hasAI = !Trim(m.AIAnalysis).empty();

  pdf::TPdfFile f;
  ReportObjects o;
  // Objects are numbered in this order. Objects 1 to 6 are written below with fixed numbers, so
  // the numbers AllocObj hands out must not collide with them.
  if (!hdrFile.empty()) o.hdr = f.AllocObj();
  if (!ftrFile.empty()) o.ftr = f.AllocObj();
  o.sim = f.AllocObj();
  o.sei = f.AllocObj();
  o.wave = f.AllocObj();
  o.ocv = f.AllocObj();
  o.temp = f.AllocObj();
  o.f1 = f.AllocObj();
  o.f2 = f.AllocObj();
  if (has3D) {
    o.page3 = f.AllocObj();
    o.content3 = f.AllocObj();
    o.img3D = f.AllocObj();
    o.imgProf = f.AllocObj();
  }
  if (hasAI) {
    o.page4 = f.AllocObj();
    o.content4 = f.AllocObj();
  }

  // The image objects.
  const auto chart = [&](ChartModel* c, int obj, int w, int h) -> std::string {
    if (c == nullptr || !render) return "";
    const std::optional<RgbRaster> raster = render(*c, w, h);
    return raster ? pdf::ChartObj(&*raster, obj, w, h) : "";
  };
  const std::string hdrObj = o.hdr ? pdf::JpegObj(hdrFile, o.hdr, kHdrW, kHdrH) : "";
  const std::string ftrObj = o.ftr ? pdf::JpegObj(ftrFile, o.ftr, kFtrW, kFtrH) : "";
  const std::string simObj = chart(charts.simulation, o.sim, kSimW, kSimH);
  const std::string seiObj = chart(charts.sei, o.sei, kSEIW, kSEIH);
  const std::string waveObj = chart(charts.waveform, o.wave, kWaveW, kWaveH);
  const std::string ocvObj = chart(charts.ocv, o.ocv, kSmallW, kSmallH);
  const std::string tempObj = chart(charts.temperature, o.temp, kSmallW, kSmallH);
  // Both 3D objects are made whenever has3D holds. Whether each one came out non-empty decides
  // has3DImage and hasProfImage separately.
  const std::string img3DObj = has3D ? pdf::BitmapObj(bitmap3D, o.img3D) : "";
  const std::string profObj = has3D ? chart(charts.profile3D, o.imgProf, kProfW, kProfH) : "";

  ReportBuilder b(m, results, dateTime);
  b.hasHdr = !hdrObj.empty();
  b.hasFtr = !ftrObj.empty();
  b.has3D = has3D;
  b.hasAI = hasAI;
  b.hasWave = !waveObj.empty();
  b.hasSim = !simObj.empty();
  b.hasSEI = !seiObj.empty();
  b.hasOCV = !ocvObj.empty();
  b.hasTemp = !tempObj.empty();
  b.has3DImage = !img3DObj.empty();
  b.hasProfImage = !profObj.empty();

  // The pages' contents first: the fonts their texts need are known afterwards.
  const TPdfPage p1 = b.Page1(), p2 = b.Page2();
  // Contents are built before the font objects are numbered, because ExtraFonts is only known once
  // a page's text is drawn.
  const std::string content1 = p1.Content(), content2 = p2.Content();
  // Each page reports the extra fonts it used as bits, and the OR collects them for the whole
  // document.
  unsigned extraFonts = p1.ExtraFonts() | p2.ExtraFonts();
  std::string content3, content4;
  if (has3D) {
    const TPdfPage p3 = b.Page3();
    content3 = p3.Content();
    extraFonts |= p3.ExtraFonts();
  }
  if (hasAI) {
    const TPdfPage p4 = b.Page4();
    content4 = p4.Content();
    extraFonts |= p4.ExtraFonts();
  }
  // Objects after those of the pages: the extra fonts the text needs and the document
  // information.
  std::vector<std::pair<unsigned, int>> extraFontObjs;
  int symbolCMap = 0;
  std::string fonts = "/F1 " + std::to_string(o.f1) + " 0 R /F2 " + std::to_string(o.f2) + " 0 R";
  // Fonts are checked in a fixed order and named F3, F4 and F5. The symbol font also takes the
  // next number for its CMap object.
  for (const unsigned font : {pdf::kFontSymbol, pdf::kFontLatinExt, pdf::kFontLatinExtBold}) {
    if ((extraFonts & font) == 0) continue;
    const int obj = f.AllocObj();
    extraFontObjs.emplace_back(font, obj);
    if (font == pdf::kFontSymbol) symbolCMap = f.AllocObj();
    const char* name = font == pdf::kFontSymbol ? "F3" : font == pdf::kFontLatinExt ? "F4" : "F5";
    fonts += std::string(" /") + name + " " + std::to_string(obj) + " 0 R";
  }
  // The information object gets the last number allocated.
  const int info = f.AllocObj();

  // 1. Header and the binary comment.
  f.MsA("%PDF-1.4");
  // A comment of high bytes after the header line marks the file as binary.
  f.MsA("\x25\xE2\xE3\xCF\xD3");
  // 2. Catalog.
  f.MarkObj(1);
  // Objects 1 and 2 are the catalog and page tree; pages one and two are objects 3 and 4, with
  // contents 5 and 6.
  f.MsA("1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj");
  // 3. Page tree.
  f.MarkObj(2);
  // The Kids order and Count match TotalPages, and the extra pages follow pages 3 and 4 in the
  // same order the footers number them.
  if (has3D && hasAI)
    f.MsA("2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R " + std::to_string(o.page3) + " 0 R " +
          std::to_string(o.page4) + " 0 R] /Count 4 >> endobj");
  else if (has3D || hasAI)
    f.MsA("2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R " + std::to_string(has3D ? o.page3 : o.page4) +
          " 0 R] /Count 3 >> endobj");
  else
    f.MsA("2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >> endobj");
  // 4. The XObject dictionary every page shares.
  std::string xobj = "/XObject <<";
  // The chart images are always listed, even when their pictures are missing, because every page
  // shares this one dictionary.
  if (o.hdr) xobj += " /ImHdr " + std::to_string(o.hdr) + " 0 R";
  if (o.ftr) xobj += " /ImFtr " + std::to_string(o.ftr) + " 0 R";
  xobj += " /ImSim " + std::to_string(o.sim) + " 0 R /ImSEI " + std::to_string(o.sei) + " 0 R /ImWave " +
          std::to_string(o.wave) + " 0 R /ImOCV " + std::to_string(o.ocv) + " 0 R /ImT " + std::to_string(o.temp) +
          " 0 R";
  if (has3D) xobj += " /ImSEI3D " + std::to_string(o.img3D) + " 0 R /ImSEI3DProf " + std::to_string(o.imgProf) + " 0 R";
  xobj += " >>";
  // 5. Page objects; an extra page's content follows it directly.
  f.MarkObj(3);
  // Page 3 points to content object 5, and page 4 points to content object 6.
  f.MsA(PageObject(3, 5, fonts, xobj));
  f.MarkObj(4);
  f.MsA(PageObject(4, 6, fonts, xobj));
  if (has3D) {
    // Each extra page's content stream is written straight after its page object.
    f.MarkObj(o.page3);
    f.MsA(PageObject(o.page3, o.content3, fonts, xobj));
    f.WriteStream(o.content3, content3);
  }
  if (hasAI) {
    f.MarkObj(o.page4);
    f.MsA(PageObject(o.page4, o.content4, fonts, xobj));
    f.WriteStream(o.content4, content4);
  }
  // 6. Contents of the first two pages.
  f.WriteStream(5, content1);
  f.WriteStream(6, content2);
  // 7. Images.
  if (o.hdr) f.WriteImg(o.hdr, hdrObj);
  if (o.ftr) f.WriteImg(o.ftr, ftrObj);
  f.WriteImg(o.sim, simObj);
  f.WriteImg(o.sei, seiObj);
  f.WriteImg(o.wave, waveObj);
  f.WriteImg(o.ocv, ocvObj);
  f.WriteImg(o.temp, tempObj);
  if (has3D) {
    f.WriteImg(o.img3D, img3DObj);
    f.WriteImg(o.imgProf, profObj);
  }
  // 8. Fonts.
  f.MarkObj(o.f1);
  f.MsA(std::to_string(o.f1) + " 0 obj");
  f.MsA("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >> endobj");
  f.MarkObj(o.f2);
  f.MsA(std::to_string(o.f2) + " 0 obj");
  f.MsA("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >> endobj");
  // The extra fonts and the document information.
  for (const auto& [font, obj] : extraFontObjs) {
    // Extra font objects are written through WriteImg like the images. The symbol font also gets
    // its ToUnicode map.
    f.WriteImg(obj, pdf::ExtraFontObj(font, obj, symbolCMap));
    if (font == pdf::kFontSymbol) f.WriteImg(symbolCMap, pdf::SymbolToUnicodeObj(symbolCMap));
  }
  f.WriteImg(info, InfoObject(info, m, dateTime));
  // 9. Cross-reference and trailer.
  f.Finish(info);
  return std::move(f.Bytes());
}

bool TVoltarisPdfExporter::ExportToPdf(const std::string& fileName, const TPdfMetrics& metrics,
                                       const std::vector<TPatternResult>& results, const TReportCharts& charts,
                                       const ChartRasterFn& render, const std::string& hdrPath,
                                       const std::string& ftrPath, const RgbRaster* bitmap3D,
                                       const std::filesystem::path& programDir, std::string dateTime) {
  const std::string bytes =
      BuildPdf(metrics, results, charts, render, hdrPath, ftrPath, bitmap3D, programDir, std::move(dateTime));
  // The report is built fully in memory before anything is written, and the function always
  // returns true.
  WriteFileReplacing(fileName, bytes);
  return true;
}

}  // namespace voltaris
