// The formation report: pages, texts, the comparison table, the AI text clean-up and the
// artwork, checked in the file's own bytes and with the Debian PDF tools (qpdf,
// poppler-utils) on real files.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <utility>
#include <string>

#include "form/chart_model.h"
#include "report/formation_report.h"
#include "report/pdf_writer.h"
#include "../pdf_tools.h"

using namespace voltaris;

namespace {

namespace fs = std::filesystem;

using testing_pdf::HavePdfTools;
using testing_pdf::PdfPages;
using testing_pdf::Shell;
using testing_pdf::ShellResult;

// Counts non-overlapping occurrences, resuming the search just past each match; for example "aa"
// occurs 2 times in "aaaa", not 3.
int Count(const std::string& s, const std::string& part) {
  int n = 0;
  for (size_t p = s.find(part); p != std::string::npos; p = s.find(part, p + part.size())) ++n;
  return n;
}

// A solid raster of the asked size, as a platform that draws charts would give.
ChartRasterFn SolidCharts() {
  // Every byte is 0xC8, three bytes per pixel. The sizes are cast before they are multiplied, so a
  // large width times height is not computed in int.
  return [](ChartModel&, int w, int h) -> std::optional<RgbRaster> {
    RgbRaster r;
    r.width = w;
    r.height = h;
    r.rgb.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 3u, 0xC8);
    return r;
  };
}

// A raster whose every pixel differs from its neighbours, as a chart with its anti-aliased
// lines and text does (and no compression can hide a wrong byte).
ChartRasterFn PatternCharts() {
  return [](ChartModel&, int w, int h) -> std::optional<RgbRaster> {
    RgbRaster r;
    r.width = w;
    r.height = h;
    r.rgb.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 3u);
    // i*31 alone would repeat every 256 bytes; adding i/997 shifts the sequence. For example byte
    // 1 is 31, and byte 997 is (30907 + 1) % 256 = 188.
    for (size_t i = 0; i < r.rgb.size(); ++i) r.rgb[i] = static_cast<uint8_t>((i * 31 + i / 997) % 256);
    return r;
  };
}

// Reads the whole file as raw bytes; a missing file yields an empty string.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The energy memo holds a comparison block: a "=== HX vs CC/CV" line followed by a "Metric ...
// CC/CV" line. The column-split test depends on that block, and on the CRLF line ends.
TPdfMetrics SampleMetrics() {
  TPdfMetrics m;
  m.PatternName = "sine";
  m.SEI_nm = 18.4321;
  m.CE1_pct = 91.25;
  m.t_done_min = 42.4;
  m.I_rms_A = 2.345;
  m.I_pk_A = 3.5;
  m.E_Wh = 12.5;
  m.SOC_pct = 87.5;
  m.HxFactor = 1.234;
  m.k_diss = 0.0123;
  m.k_CE1 = 0.456;
  m.CellType = "LFP 5Ah";
  m.Temp_C = 25;
  m.VStepText = "0,3.4; 30,3.6";
  m.IStepText = "0,1.2; 5,2";
  m.VRampUpS = 60;
  m.VRampDnS = 30;
  m.IRampUpS = 240;
  m.IRampDnS = 120;
  m.EnergyMemo =
      "Charge   : 4.12 Ah\r\nEnergy   : 12.5 Wh\r\n---\r\nI-rms    : 2.345 A\r\n\r\n=== HX vs CC/CV ===\r\n"
      "Metric          CC/CV  Pattern\r\nSEI (nm)        25.0   18.4\r\n--- Gains ---\r\nTime saved : 10 min\r\n";
  m.ChemMemo = "SEI final: 18.4 nm\r\n---\r\nCE1: 91.25 %\r\n";
  m.Temp_min_C = 25;
  m.Temp_max_C = 31.5;
  m.Vnom_V = 3.2;
  m.CapAh = 5;
  m.Rint_mOhm = 18;
  m.Mass_g = 70;
  m.HeatCap_JpgK = 0.9;
  m.R0_mOhm = 10;
  return m;
}

// The fields are the name, then SEI, then CE1 and energy in the second, third and fifth places,
// with the active flag last. Only Sine is active, CC/CV is the reference, and Triangle is neither,
// so it never reaches the table.
std::vector<TPatternResult> SampleRows() {
  return {{"CC/CV", 25.0, 89.0, 60.0, 13.0, false},
          {"Sine", 18.4321, 91.25, 42.4, 12.5, true},
          {"Triangle", 16.0, 91.5, 36.6, 11.83, false}};
}

class FormationReport : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("voltaris_report_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what an aborted earlier run may have left under the same test name.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "prog");
    // The artwork is also looked for in the current folder: make it one without pictures.
    oldCwd_ = fs::current_path();
    // The artwork lookup also searches the current folder, and this empty test folder has no
    // pictures in it.
    fs::current_path(dir_);
  }
  void TearDown() override {
    // The working folder is restored before dir_ is removed, so the process is not left sitting in
    // a deleted directory for later tests.
    fs::current_path(oldCwd_);
    fs::remove_all(dir_);
  }

  std::string Build(const TPdfMetrics& m, const std::vector<TPatternResult>& rows, const RgbRaster* bitmap3D = nullptr,
                    bool profile = false) {
    // The profile chart is passed only on request; a null pointer means the report has no profile
    // chart.
    TReportCharts charts{&wave_, &sim_, &sei_, &ocv_, &temp_, profile ? &prof_ : nullptr};
    // The fixed timestamp makes the footer text and the CreationDate predictable, so byte-level
    // searches can match them exactly.
    return TVoltarisPdfExporter::BuildPdf(m, rows, charts, SolidCharts(), "", "", bitmap3D, dir_ / "prog",
                                          "2026-12-10 14:05");
  }

  // Writes the report through the exporter and returns its path.
  fs::path Export(const std::string& name, const TPdfMetrics& m, const RgbRaster* bitmap3D = nullptr,
                  bool profile = false) {
    const fs::path file = dir_ / name;
    TReportCharts charts{&wave_, &sim_, &sei_, &ocv_, &temp_, profile ? &prof_ : nullptr};
    // A failed export is reported by EXPECT_TRUE, but the path is still returned, so the caller's
    // checks go on to report their own failures.
    EXPECT_TRUE(TVoltarisPdfExporter::ExportToPdf(file.string(), m, SampleRows(), charts, SolidCharts(), "", "",
                                                  bitmap3D, dir_ / "prog", "2026-12-10 14:05"));
    return file;
  }

  fs::path dir_, oldCwd_;
  ChartModel wave_{"chWave"}, sim_{"chSim"}, sei_{"chSEI"}, ocv_{"chOCV"}, temp_{"chT"}, prof_{"chSEI3DProf"};
};

// A uniform 110 by 55 picture; these sizes reappear as the image object's /Width and /Height.
RgbRaster Bitmap3D() {
  RgbRaster r;
  r.width = 110;
  r.height = 55;
  r.rgb.assign(110u * 55u * 3u, 0x40);
  return r;
}

}  // namespace

// Two base pages, plus one page for AI text and one 3D page. The 3D page appears when either a
// bitmap or a profile chart is given; four.pdf has both and still gets a single 3D page. Every
// footer reads "Page n/N".
TEST_F(FormationReport, PageCountsAndFootersFollowThe3DAndAIPages) {
  if (!HavePdfTools()) GTEST_SKIP() << "qpdf / poppler-utils not installed (scripts/install-deps.sh)";
  TPdfMetrics withAI = SampleMetrics();
  withAI.AIAnalysis = "## Verdict\r\nThe **sine** pattern grows a thinner SEI.\r\n";
  withAI.AIPattern = "sine";
  const RgbRaster bitmap = Bitmap3D();
  struct Case {
    const char* name;
    TPdfMetrics m;
    const RgbRaster* bitmap;
    bool profile;
    int pages;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {"two.pdf", SampleMetrics(), nullptr, false, 2,
       {"Formation Waveform", "Energy & Formation Summary", "Pattern Performance vs CC/CV", "Page 1/2", "Page 2/2"}},
      {"ai.pdf", withAI, nullptr, false, 3, {"AI Formation Analysis (Claude)", "Recommended Pattern: sine", "Page 3/3"}},
      {"profile.pdf", SampleMetrics(), nullptr, true, 3, {"SEI 3D Spatial Analysis", "Page 3/3"}},
      {"bitmap.pdf", SampleMetrics(), &bitmap, false, 3, {"SEI Growth Surface", "Page 3/3"}},
      {"four.pdf", withAI, &bitmap, true, 4,
       {"SEI 3D Spatial Analysis", "Page 3/4", "AI Formation Analysis (Claude)", "Page 4/4"}},
  };
  for (const Case& c : cases) {
    const fs::path file = Export(c.name, c.m, c.bitmap, c.profile);
    const std::string f = file.string();
    // qpdf must both exit 0 and print its no-errors line; the exit code alone is not taken as
    // proof.
    const ShellResult check = Shell("qpdf --check '" + f + "'");
    EXPECT_EQ(check.code, 0) << c.name << "\n" << check.out;
    EXPECT_NE(check.out.find("No syntax or stream encoding errors"), std::string::npos) << c.name << check.out;
    EXPECT_EQ(PdfPages(f), c.pages) << c.name;
    const ShellResult text = Shell("pdftotext -layout '" + f + "' -");
    EXPECT_EQ(text.code, 0) << c.name;
    for (const std::string& t : c.texts) EXPECT_NE(text.out.find(t), std::string::npos) << c.name << ": " << t;
    // Every page renders.
    const ShellResult ppm = Shell("pdftoppm -r 30 -png '" + f + "' '" + (dir_ / "page").string() + "' && ls '" +
                          dir_.string() + "' | grep -c '^page-.*png$'");
    EXPECT_EQ(ppm.code, 0) << c.name << ppm.out;
    EXPECT_EQ(std::stoi(ppm.out), c.pages) << c.name;
    // Deletes the page images so the next case counts only its own pages.
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().filename().string().rfind("page-", 0) == 0) fs::remove(e.path());
  }
}

TEST_F(FormationReport, FileStructure) {
  const std::string pdf = Build(SampleMetrics(), SampleRows());
  // The file must start with the version line and its binary comment line, 15 bytes in all, and
  // must end with "\n%%EOF" and no newline after it.
  EXPECT_EQ(pdf.substr(0, 15), "%PDF-1.4\n\x25\xE2\xE3\xCF\xD3\n");
  EXPECT_EQ(pdf.substr(pdf.size() - 6), "\n%%EOF");
  // The footer is drawn in a colour, and the colour is set back to black right after it, with CRLF
  // line ends inside the content stream.
  EXPECT_NE(pdf.find("0.094 0.165 0.306 rg\r\nBT /F1 6 Tf 20.0 10.0 Td (Voltaris v5.1   2026-12-10 14:05   Pattern: sine"
                     "   Page 1/2) Tj ET\r\n0 0 0 rg\r\n"),
            std::string::npos);
  // The fixed numbering is: 1 catalog, 2 page tree, 3 and 4 the pages, 5 first content stream.
  // Objects 7 to 11 are chart images, 12 and 13 the two fonts, and 14 the document information.
  EXPECT_NE(pdf.find("\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                     "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >> endobj\n"
                     "3 0 obj << /Type /Page /Parent 2 0 R\n/MediaBox [0 0 595 842]\n/Contents 5 0 R\n"
                     "/Resources << /Font << /F1 12 0 R /F2 13 0 R >> /XObject << /ImSim 7 0 R /ImSEI 8 0 R "
                     "/ImWave 9 0 R /ImOCV 10 0 R /ImT 11 0 R >> >>\n>> endobj\n"),
            std::string::npos);
  EXPECT_NE(pdf.find("12 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >> "
                     "endobj\n13 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold"),
            std::string::npos);
  // The charts at their raster sizes, simulation first.
  EXPECT_NE(pdf.find("7 0 obj\n<< /Type /XObject /Subtype /Image /Width 1110 /Height 334\n"), std::string::npos);
  EXPECT_NE(pdf.find("9 0 obj\n<< /Type /XObject /Subtype /Image /Width 670 /Height 220\n"), std::string::npos);
  EXPECT_NE(pdf.find(" /Filter /FlateDecode /Length "), std::string::npos);
  // The document information comes last and the trailer names it.
  EXPECT_NE(pdf.find("xref\n0 15\n"), std::string::npos);
  EXPECT_NE(pdf.find("14 0 obj\n<< /Title (Voltaris Formation Report: sine)\n/Author "), std::string::npos);
  EXPECT_NE(pdf.find("/CreationDate (D:20261210140500"), std::string::npos);
  EXPECT_NE(pdf.find("trailer << /Size 15 /Root 1 0 R /Info 14 0 R >>"), std::string::npos);

  // Without a chart raster (a platform that cannot draw) the images are null objects and
  // nothing draws them.
  TReportCharts charts{&wave_, &sim_, &sei_, &ocv_, &temp_, nullptr};
  // An empty raster function means the platform draws nothing. The five image slots still use
  // numbers 7 to 11, so the numbering of every later object is unchanged.
  const std::string bare = TVoltarisPdfExporter::BuildPdf(SampleMetrics(), SampleRows(), charts, {}, "", "", nullptr,
                                                          dir_ / "prog", "2026-12-10 14:05");
  EXPECT_NE(bare.find("7 0 obj null endobj\n8 0 obj null endobj\n9 0 obj null endobj\n10 0 obj null endobj\n"
                      "11 0 obj null endobj\n"),
            std::string::npos);
  // With no pictures, no content stream invokes an XObject at all.
  EXPECT_EQ(bare.find(" Do Q"), std::string::npos);
}

TEST_F(FormationReport, FourPagesNumberTheirObjectsInOrder) {
  TPdfMetrics m = SampleMetrics();
  m.AIAnalysis = "Text";
  const RgbRaster bitmap = Bitmap3D();
  const std::string pdf = Build(m, SampleRows(), &bitmap, true);
  // Extra pages get the numbers after the information object: the 3D page is 14 with content 15
  // and images 16 and 17, and the AI page is 18 with content 19. That gives 21 xref entries.
  EXPECT_NE(pdf.find("2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R 14 0 R 18 0 R] /Count 4 >> endobj"),
            std::string::npos);
  EXPECT_NE(pdf.find(" /ImSEI3D 16 0 R /ImSEI3DProf 17 0 R >>"), std::string::npos);
  EXPECT_NE(pdf.find("14 0 obj << /Type /Page /Parent 2 0 R\n/MediaBox [0 0 595 842]\n/Contents 15 0 R\n"),
            std::string::npos);
  // An extra page's content follows its page object.
  EXPECT_LT(pdf.find("14 0 obj << /Type /Page"), pdf.find("15 0 obj << /Length"));
  EXPECT_LT(pdf.find("15 0 obj << /Length"), pdf.find("18 0 obj << /Type /Page"));
  // Both extra pages are written out before the content stream of page 1, object 5.
  EXPECT_LT(pdf.find("19 0 obj << /Length"), pdf.find("\n5 0 obj << /Length"));
  EXPECT_NE(pdf.find("16 0 obj\n<< /Type /XObject /Subtype /Image /Width 110 /Height 55\n/ColorSpace"),
            std::string::npos);
  EXPECT_NE(pdf.find("17 0 obj\n<< /Type /XObject /Subtype /Image /Width 1110 /Height 320\n /ColorSpace"),
            std::string::npos);
  EXPECT_NE(pdf.find("xref\n0 21\n"), std::string::npos);

  // Only the AI page: it is page 3 of 3.
  const std::string ai = Build(m, SampleRows());
  EXPECT_NE(ai.find("/Kids [3 0 R 4 0 R 14 0 R] /Count 3"), std::string::npos);
  EXPECT_NE(ai.find("Page 3/3) Tj ET"), std::string::npos);
}

TEST_F(FormationReport, ArtworkIsFoundBesideTheProgramAndPlaced) {
  // Without artwork the XObject dictionary starts with the simulation chart.
  EXPECT_NE(Build(SampleMetrics(), SampleRows()).find("/XObject << /ImSim 7 0 R"), std::string::npos);

  // A header picture only (a small real JPEG made by the test is not needed: the writer
  // takes the bytes as they are and falls back to the default size).
  std::ofstream(dir_ / "prog" / "ZodOduzaz.jpg", std::ios::binary) << "\xFF\xD8\xFF\xD9 not a real picture";
  TPdfMetrics m = SampleMetrics();
  m.AIAnalysis = "Text";
  const RgbRaster bitmap = Bitmap3D();
  const std::string pdf = Build(m, SampleRows(), &bitmap, false);
  // The header image takes number 7 and pushes the simulation chart to 8.
  EXPECT_NE(pdf.find("/XObject << /ImHdr 7 0 R /ImSim 8 0 R"), std::string::npos);
  EXPECT_NE(pdf.find("7 0 obj\n<< /Type /XObject /Subtype /Image /Width 2000 /Height 267\n /ColorSpace /DeviceRGB "
                     "/BitsPerComponent 8\n /Filter /DCTDecode"),
            std::string::npos);
  // Pages 1 and 2 place it across the page, pages 3 and 4 inside the margins; no footer.
  EXPECT_EQ(Count(pdf, "q 595 0 0 80 0 762 cm /ImHdr Do Q"), 2);
  EXPECT_EQ(Count(pdf, "q 555 0 0 80 20 762 cm /ImHdr Do Q"), 2);
  EXPECT_EQ(Count(pdf, "/ImFtr"), 0);
}

TEST_F(FormationReport, ComparisonTableRows) {
  // Reference and active rows with the three differences.
  const std::string pdf = Build(SampleMetrics(), SampleRows());
  // The reference row sits at y 217 in the regular font with three leading spaces. The active row
  // sits 14 pt lower in bold with ">> ".
  EXPECT_NE(pdf.find("BT /F1 6 Tf 23.0 217.0 Td (   CC/CV) Tj ET"), std::string::npos);
  EXPECT_NE(pdf.find("BT /F2 6 Tf 23.0 203.0 Td (>> Sine) Tj ET"), std::string::npos);
  // dSEI = (25 - 18.4321) / 25 = +26.3 %, dCE1 = (91.25 - 89) / 89 = +2.5 %, dWh = (13 - 12.5) / 13 = +3.8 %.
  EXPECT_NE(pdf.find("0.000 0.480 0.000 rg\r\nBT /F1 6 Tf 325.0 203.0 Td (+26.3%) Tj ET"), std::string::npos);
  EXPECT_NE(pdf.find("Td (+2.5%) Tj ET"), std::string::npos);
  EXPECT_NE(pdf.find("Td (+3.8%) Tj ET"), std::string::npos);
  // The last column shows the metrics' HxFactor, not a row value.
  EXPECT_NE(pdf.find("BT /F1 6 Tf 484.0 203.0 Td (1.234) Tj ET"), std::string::npos);
  EXPECT_EQ(pdf.find("Triangle"), std::string::npos);  // only one active row, no others

  // A worse row is written red without a plus sign.
  std::vector<TPatternResult> worse = SampleRows();
  // (25 - 30) / 25 = -20.0 %, a worse SEI, so the value turns red and carries its own minus sign.
  worse[1].SEI_nm = 30;
  EXPECT_NE(Build(SampleMetrics(), worse).find("0.650 0.100 0.100 rg\r\nBT /F1 6 Tf 325.0 203.0 Td (-20.0%) Tj ET"),
            std::string::npos);

  // Without a CC/CV row: no reference row and no difference columns.
  std::vector<TPatternResult> noRef = SampleRows();
  noRef.erase(noRef.begin());
  const std::string bare = Build(SampleMetrics(), noRef);
  EXPECT_NE(bare.find("Td (>> Sine) Tj ET"), std::string::npos);
  // With no reference row, the active row moves up into the reference row's place at y 217.
  EXPECT_NE(bare.find("BT /F2 6 Tf 23.0 217.0 Td (>> Sine)"), std::string::npos);
  EXPECT_EQ(bare.find("Td (   "), std::string::npos);
  // The three difference columns at x 325, 378 and 431 are missing from that row.
  for (const char* column : {"325.0 217.0", "378.0 217.0", "431.0 217.0"})
    EXPECT_EQ(bare.find(column), std::string::npos) << column;

  // A CC/CV run: the same values on both rows and three "+0.0%".
  std::vector<TPatternResult> cccv = {{"CCCV", 25.0, 89.0, 60.0, 13.0, true}};
  const std::string same = Build(SampleMetrics(), cccv);
  EXPECT_NE(same.find("Td (   CCCV) Tj ET"), std::string::npos);
  EXPECT_NE(same.find("Td (>> CCCV) Tj ET"), std::string::npos);
  EXPECT_EQ(Count(same, "Td (+0.0%) Tj ET"), 3);
}

TEST_F(FormationReport, EnergyColumnsSplitAtTheComparisonBlock) {
  const std::string pdf = Build(SampleMetrics(), SampleRows());
  // Memo lines start at y 380 in 8 pt and step down 13 pt per line.
  EXPECT_NE(pdf.find("BT /F1 8 Tf 20.0 380.0 Td (Charge   : 4.12 Ah) Tj ET"), std::string::npos);
  // "---" in the left column is a grey rule 4 pt above the line it replaces.
  EXPECT_NE(pdf.find("0.750 0.750 0.750 RG\r\n0.30 w 20.0 358.0 m 299.0 358.0 l S"), std::string::npos);
  // The right column starts at the "Metric ... CC/CV" line; "=== HX" lines are skipped.
  EXPECT_NE(pdf.find("BT /F1 8 Tf 307.0 380.0 Td (Metric          CC/CV  Pattern) Tj ET"), std::string::npos);
  EXPECT_EQ(pdf.find("(=== HX"), std::string::npos);
  // "--- Gains ---" is the right column's third line as well, once the "=== HX" line is dropped,
  // so it gets the same 358 rule.
  EXPECT_NE(pdf.find("0.30 w 307.0 358.0 m 575.0 358.0 l S"), std::string::npos);  // "--- Gains ---"

  // Without a comparison block: the five fixed lines on the right.
  TPdfMetrics m = SampleMetrics();
  // Without the "Metric" line there is no comparison block, so the right column falls back to
  // lines built from the metrics.
  m.EnergyMemo = "Charge   : 4.12 Ah\r\n";
  const std::string fixed = Build(m, SampleRows());
  EXPECT_NE(fixed.find("Td (SEI:  18.4 nm) Tj ET"), std::string::npos);
  EXPECT_NE(fixed.find("Td (CE1:  91.25 %) Tj ET"), std::string::npos);
  EXPECT_NE(fixed.find("Td (Hx:   1.234) Tj ET"), std::string::npos);
  EXPECT_NE(fixed.find("Td (I-rms:2.345 A) Tj ET"), std::string::npos);
  // The fifth fixed line: 380 - 4 * 13 = 328. t_done 42.4 is printed as whole minutes, 42.
  EXPECT_NE(fixed.find("BT /F1 8 Tf 307.0 328.0 Td (t:    42 min) Tj ET"), std::string::npos);

  // A long memo stops below y 85.
  m.EnergyMemo.clear();
  // Sixty plain-LF lines; every line that would fall below y 85 is left out.
  for (int i = 0; i < 60; ++i) m.EnergyMemo += "Line " + std::to_string(i) + "\n";
  const std::string cut = Build(m, SampleRows());
  EXPECT_NE(cut.find("Td (Line 22) Tj ET"), std::string::npos);  // y = 380 - 22 * 13 = 94
  EXPECT_EQ(cut.find("Td (Line 23) Tj ET"), std::string::npos);  // y = 81
}

// Heading marks, bold stars, backticks, table rows, blank lines and bullet markers are removed,
// and CR, LF and CRLF all end a line. Each non-ASCII character becomes one space, and a line left
// blank by that is dropped. A line over 105 characters is cut to 102 plus "...", so the 105 y's
// are kept whole.
TEST(FormationReportText, AITextCleanUp) {
  const std::string text =
      "### **Verdict**: use `Sine` now\r\n"
      "| Metric | Value |\r\n"
      "|---|---|\n"
      "\n"
      "   * bullet with *stars*\r"
      "Se\u00E7im \u015Fekli\n"
      "\u00E7\u011F\n" +
      std::string(110, 'x') + "\n" + std::string(105, 'y') + "\n";
  const std::vector<std::string> want = {"Verdict: use Sine now", "bullet with stars", "Se im  ekli",
                                         std::string(102, 'x') + "...", std::string(105, 'y')};
  EXPECT_EQ(TVoltarisPdfExporter::CleanAIText(text), want);
  // Input that is only whitespace and line breaks gives no lines at all.
  EXPECT_TRUE(TVoltarisPdfExporter::CleanAIText("  \r\n\r\n").empty());
  // CRLF counts as one break. An empty line between two breaks is kept, but a break at the very
  // end adds no trailing empty line.
  EXPECT_EQ(TVoltarisPdfExporter::SplitLines("a\r\n\r\nb\rc\n"), (std::vector<std::string>{"a", "", "b", "c"}));
}

TEST(FormationReportText, WhiteChartScopeRestoresTheFourSettings) {
  ChartModel chart("chSim");
  chart.style.panelColor = {24, 24, 24};
  chart.style.backColor = {30, 30, 30};
  chart.style.backWallBrush = {40, 40, 40};
  chart.style.backWallVisible = true;
  const Rgb white{255, 255, 255};
  try {
    // The scope whitens three colours and hides the back wall. Its destructor restores all four
    // even when an exception leaves the block.
    const TWhiteChartScope scope(chart);
    EXPECT_EQ(chart.style.panelColor, white);
    EXPECT_EQ(chart.style.backColor, white);
    EXPECT_EQ(chart.style.backWallBrush, white);
    EXPECT_FALSE(chart.style.backWallVisible);
    throw std::runtime_error("drawing failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(chart.style.panelColor, (Rgb{24, 24, 24}));
  EXPECT_EQ(chart.style.backColor, (Rgb{30, 30, 30}));
  EXPECT_EQ(chart.style.backWallBrush, (Rgb{40, 40, 40}));
  EXPECT_TRUE(chart.style.backWallVisible);
}

TEST_F(FormationReport, AFailedWriteLeavesNothingBehind) {
  const fs::path file = dir_ / "report.pdf";
  std::ofstream(file) << "old";
  fs::create_directories(dir_ / "taken.pdf");
  TReportCharts charts{&wave_, &sim_, &sei_, &ocv_, &temp_, nullptr};
  // A folder in the way of the file name: an exception, no stray temporary file.
  EXPECT_ANY_THROW(TVoltarisPdfExporter::ExportToPdf((dir_ / "taken.pdf").string(), SampleMetrics(), SampleRows(),
                                                     charts, SolidCharts(), "", "", nullptr, dir_ / "prog"));
  int entries = 0;
  for (const auto& e : fs::directory_iterator(dir_)) {
    (void)e;
    ++entries;
  }
  // Only the three entries made by the test remain: no temporary file is left behind.
  EXPECT_EQ(entries, 3);  // prog, report.pdf, taken.pdf
  // An existing report is replaced as a whole.
  EXPECT_TRUE(TVoltarisPdfExporter::ExportToPdf(file.string(), SampleMetrics(), SampleRows(), charts, SolidCharts(),
                                                "", "", nullptr, dir_ / "prog"));
  std::ifstream in(file, std::ios::binary);
  std::string head(8, '\0');
  // The "old" content is gone; the file now starts with the PDF version line.
  in.read(head.data(), 8);
  EXPECT_EQ(head, "%PDF-1.4");
}

TEST_F(FormationReport, TextOutsideAsciiAndTheDocumentInformationReadBackWithTheTools) {
  if (!HavePdfTools()) GTEST_SKIP() << "qpdf / poppler-utils not installed (scripts/install-deps.sh)";
  TPdfMetrics m = SampleMetrics();
  // Each memo mixes characters from outside ASCII: Greek, mathematical signs, the degree sign and
  // Turkish letters.
  m.EnergyMemo = "Heat: \u0394T = 1.25 \u00B0C\r\nPeak \u2264 3.5 A\r\n";
  m.ChemMemo = "T(t): mean\u224825.3 \u00B0C\r\nSimOut.V bo\u015F \u2014 \u00F6nce sim\u00FClasyon \u00E7al\u0131\u015Ft\u0131r\u0131n\r\n";
  m.CellType = "\u015Earj LFP";
  const fs::path file = Export("text.pdf", m);
  const ShellResult check = Shell("qpdf --check '" + file.string() + "'");
  EXPECT_EQ(check.code, 0) << check.out;
  const ShellResult text = Shell("pdftotext -enc UTF-8 '" + file.string() + "' -");
  ASSERT_EQ(text.code, 0);
  for (const char* want : {"\u0394T = 1.25 \u00B0C", "Peak \u2264 3.5 A", "mean\u224825.3 \u00B0C",
                           "bo\u015F \u2014 \u00F6nce sim\u00FClasyon \u00E7al\u0131\u015Ft\u0131r\u0131n",
                           "\u015Earj LFP", "Cell: \u015Earj LFP"})
    EXPECT_NE(text.out.find(want), std::string::npos) << want << "\n" << text.out;
  // No '?' in the extracted text means no character was replaced while writing.
  EXPECT_EQ(text.out.find('?'), std::string::npos) << text.out;

  const ShellResult info = Shell("pdfinfo -enc UTF-8 '" + file.string() + "'");
  ASSERT_EQ(info.code, 0);
  // pdfinfo pads its keys to a width of its own version's choosing.
  const std::string out = "\n" + info.out;
  for (const auto& [key, value] : {std::pair{"Title:", "Voltaris Formation Report: sine"},
                                   {"Subject:", "Formation of a \u015Earj LFP cell"},
                                   {"Creator:", "Voltaris v5.1"},
                                   {"Producer:", "Voltaris PDF writer"},
                                   {"Author:", ""},
                                   {"CreationDate:", ""}}) {
    const size_t at = out.find(std::string("\n") + key);
    ASSERT_NE(at, std::string::npos) << key << out;
    // The value begins at the first non-space after the key. For an empty expected value, compare
    // checks zero characters, so for Author and CreationDate only the key's presence is tested.
    const size_t v = out.find_first_not_of(' ', at + 1 + std::strlen(key));
    EXPECT_EQ(out.compare(v, std::strlen(value), value), 0) << key << out;
  }
  // Every font is one of the standard ones.
  const ShellResult fonts = Shell("pdffonts '" + file.string() + "'");
  // Each of the three standard font names must appear in the pdffonts listing.
  for (const char* want : {"Helvetica ", "Helvetica-Bold ", "Symbol "}) EXPECT_NE(fonts.out.find(want), std::string::npos) << fonts.out;
}

TEST_F(FormationReport, PicturesAreCompressedAndComeBackPixelForPixel) {
  if (!HavePdfTools()) GTEST_SKIP() << "qpdf / poppler-utils not installed (scripts/install-deps.sh)";
  const fs::path file = dir_ / "pictures.pdf";
  TReportCharts charts{&wave_, &sim_, &sei_, &ocv_, &temp_, nullptr};
  ASSERT_TRUE(TVoltarisPdfExporter::ExportToPdf(file.string(), SampleMetrics(), SampleRows(), charts, PatternCharts(),
                                                "", "", nullptr, dir_ / "prog", "2026-12-10 14:05"));
  EXPECT_EQ(Shell("qpdf --check '" + file.string() + "'").code, 0);
  // pdfimages decodes the pictures itself: each is the raster handed over, byte for byte.
  ASSERT_EQ(Shell("pdfimages '" + file.string() + "' '" + (dir_ / "img").string() + "'").code, 0);
  // The chart is only needed to call the raster function; PatternCharts ignores it.
  ChartModel any("any");
  int compared = 0;
  for (const auto& e : fs::directory_iterator(dir_)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("img-", 0) != 0) continue;
    const std::string ppm = ReadFile(e.path());
    int w = 0, h = 0;
    // pdfimages writes each picture as a binary PPM, and its header gives the size the raster is
    // rebuilt at.
    ASSERT_EQ(std::sscanf(ppm.c_str(), "P6\n%d %d\n255\n", &w, &h), 2) << name;
    const std::optional<RgbRaster> want = PatternCharts()(any, w, h);
    const std::string raw(want->rgb.begin(), want->rgb.end());
    // Only the tail is compared, so the PPM header length does not matter.
    EXPECT_EQ(ppm.substr(ppm.size() - raw.size()), raw) << name << " " << w << "x" << h;
    ++compared;
  }
  // Five charts and no artwork or profile, so exactly five pictures come out.
  EXPECT_EQ(compared, 5);
}

TEST_F(FormationReport, EmptyChartPlacesSayTheWindowDrawsThem) {
  if (!HavePdfTools()) GTEST_SKIP() << "qpdf / poppler-utils not installed (scripts/install-deps.sh)";
  // A platform that draws no charts (the command line) and a 3D page without its picture.
  TReportCharts charts{&wave_, &sim_, &sei_, &ocv_, &temp_, &prof_};
  const fs::path file = dir_ / "cli.pdf";
  ASSERT_TRUE(TVoltarisPdfExporter::ExportToPdf(file.string(), SampleMetrics(), SampleRows(), charts, {}, "", "",
                                                nullptr, dir_ / "prog", "2026-12-10 14:05"));
  EXPECT_EQ(Shell("qpdf --check '" + file.string() + "'").code, 0);
  const ShellResult text = Shell("pdftotext -raw '" + file.string() + "' -");
  // With no raster function, each of the six chart places, the five charts and the profile, gets
  // the note.
  EXPECT_EQ(Count(text.out, "Chart drawn by the window"), 6) << text.out;  // five charts and the 3D profile
  EXPECT_EQ(Count(text.out, "export the report from the Voltaris window to see it"), 6);
  // No 3D bitmap is given, so the 3D surface place gets its own note.
  EXPECT_EQ(Count(text.out, "3D surface drawn by the window's SEI 3D view"), 1);
  // With pictures, no such note.
  const std::string full = Build(SampleMetrics(), SampleRows(), nullptr, true);
  EXPECT_EQ(full.find("Chart drawn by the window"), std::string::npos);
}

TEST_F(FormationReport, ASaveBeyondTheFileSizeLimitFailsWithAMessageAndLeavesNothing) {
  const fs::path file = dir_ / "limited.pdf";
  std::ofstream(file) << "old report";
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  // The size limit is applied in a child process, so it cannot affect the test runner. The child's
  // result comes back through the pipe.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The default action of SIGXFSZ ends a process; the save must not let it.
    std::signal(SIGXFSZ, SIG_DFL);
    const rlimit limit{4096, 4096};  // far below the report
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::string message = "no error";
    try {
      TReportCharts charts{&wave_, &sim_, &sei_, &ocv_, &temp_, nullptr};
      TVoltarisPdfExporter::ExportToPdf(file.string(), SampleMetrics(), SampleRows(), charts, PatternCharts(), "", "",
                                        nullptr, dir_ / "prog", "2026-12-10 14:05");
    } catch (const std::exception& e) {
      message = e.what();
    }
    // _exit ends the child without running the test framework's teardown or exit handlers in the
    // copied process.
    [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], message.data(), message.size());
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  std::string message;
  char buf[512];
  for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;) message.append(buf, static_cast<size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the save ended the process with signal " << WTERMSIG(status);
  // The message must start with the quoted path followed by ". ", and must mention the file-size
  // limit.
  EXPECT_EQ(message.rfind("Cannot create file \"" + file.string() + "\". ", 0), 0u) << message;
  EXPECT_NE(message.find("file-size limit"), std::string::npos) << message;
  // The old report is kept and no temporary file is left beside it.
  EXPECT_EQ(ReadFile(file), "old report");
  for (const auto& e : fs::directory_iterator(dir_))
    EXPECT_EQ(e.path().extension(), e.path().filename() == "prog" ? "" : ".pdf") << e.path();
}
