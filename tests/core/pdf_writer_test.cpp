// The PDF writer: operator lines, number formats, escaping, text encoding, image objects,
// the JPEG size reader, the artwork search and the file's cross-reference table.
#include <gtest/gtest.h>
#include <zlib.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <locale>
#include <string>

#include "common/numbers.h"
#include "report/pdf_writer.h"

using namespace voltaris;
using namespace voltaris::pdf;

namespace {

namespace fs = std::filesystem;

// A decimal comma everywhere the program or the C/C++ libraries could pick one up.
class CommaLocale {
 public:
  // Keeps the program's decimal separator and the global C++ locale as they were, so the
  // destructor can put both back after the test has switched them to a comma.
  CommaLocale() : oldSep_(UserDecimalSeparator()), oldGlobal_(std::locale()) {
    SetUserDecimalSeparator(',');
    // The facet makes any stream that uses the global locale write 1234.5 as "1.234,5": a comma
    // for the point, a dot between groups, and a group every three digits.
    struct Comma : std::numpunct<char> {
      char do_decimal_point() const override { return ','; }
      char do_thousands_sep() const override { return '.'; }
      std::string do_grouping() const override { return "\3"; }
    };
    // The new locale takes ownership of the facet and deletes it when its last copy goes, so the
    // raw new leaks nothing.
    std::locale::global(std::locale(std::locale::classic(), new Comma));
    // The first of these C locales that is installed wins. If none is, LC_NUMERIC keeps its
    // current setting and only the program's separator and the C++ global locale carry the comma.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "tr_TR.UTF-8", "fr_FR.UTF-8"})
      if (std::setlocale(LC_NUMERIC, name) != nullptr) break;
  }
  // Undoes the constructor's steps in reverse order; LC_NUMERIC goes back to "C" rather than to
  // whatever was set before.
  ~CommaLocale() {
    std::setlocale(LC_NUMERIC, "C");
    std::locale::global(oldGlobal_);
    SetUserDecimalSeparator(oldSep_);
  }

 private:
  char oldSep_;
  std::locale oldGlobal_;
};

// The temporary stream is flushed and closed at the end of the statement, so the file is complete
// once this returns.
void WriteAll(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// zlib's inflate of a FlateDecode stream of `size` bytes once inflated.
std::string Inflate(std::string_view data, size_t size) {
  // Sixteen spare bytes let a stream that inflates to slightly more than expected still
  // decompress, so the comparison shows the difference; uncompress stores the real length in got,
  // which trims the result.
  std::string out(size + 16, '\0');
  uLongf got = static_cast<uLongf>(out.size());
  if (uncompress(reinterpret_cast<Bytef*>(out.data()), &got, reinterpret_cast<const Bytef*>(data.data()),
                 static_cast<uLong>(data.size())) != Z_OK)
    return "<not a zlib stream>";
  out.resize(got);
  return out;
}

// The stream data of an image object, told by its /Length.
std::string StreamData(const std::string& obj) {
  // The offsets below skip the markers themselves: 8 is the length of "/Length " and 10 that of
  // ">>\nstream\n"; stoul stops at the space after the digits. If either marker is missing, the
  // result is empty.
  const size_t len = obj.find("/Length ");
  const size_t start = obj.find(">>\nstream\n");
  if (len == std::string::npos || start == std::string::npos) return "";
  return obj.substr(start + 10, std::stoul(obj.substr(len + 8)));
}

// A minimal JPEG byte layout: start of image, one APP0 segment, a frame header with the
// given marker and size, and some padding.
std::string Jpeg(unsigned char sofMarker, int width, int height) {
  // Layout by offset: 0-1 start of image, 2-19 the 18-byte APP0 segment with its length at 4-5,
  // 20-21 the frame marker, 22-23 the frame length, 24 the precision, 25-26 the height, 27-28 the
  // width.
  std::string b = "\xFF\xD8";
  b += std::string("\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 18);
  b += '\xFF';
  b += static_cast<char>(sofMarker);
  b += std::string("\x00\x11\x08", 3);
  // Each dimension takes two bytes, high byte first, with the height ahead of the width; a width
  // of 65535 therefore still fits.
  b += static_cast<char>(height >> 8);
  b += static_cast<char>(height & 0xFF);
  b += static_cast<char>(width >> 8);
  b += static_cast<char>(width & 0xFF);
  b += std::string(16, '\0');
  b += "\xFF\xD9";
  return b;
}

}  // namespace

// Only the two parentheses and the backslash get a backslash in front; characters such as '|', '%'
// and ':' pass through, and an empty string stays empty.
TEST(PdfWriter, PdfStrEscapesParenthesesAndBackslashOnly) {
  EXPECT_EQ(PdfStr("a(b)c\\d"), "a\\(b\\)c\\\\d");
  EXPECT_EQ(PdfStr("SEI: 12.3 nm | 100%"), "SEI: 12.3 nm | 100%");
  EXPECT_EQ(PdfStr(""), "");
}

// Under the comma locale every number must still be written with a point and no group separators.
// Halves round away from zero (0.25 to one decimal gives "0.3"), and a negative value that rounds
// to zero loses its sign (-0.004 gives "0.00").
TEST(PdfWriter, NumbersUseAPointWhateverTheLocale) {
  const CommaLocale comma;
  struct Case {
    double v;
    int decimals;
    const char* text;
  };
  for (const Case& c : {Case{1234.5, 2, "1234.50"}, Case{0.25, 1, "0.3"}, Case{-0.004, 2, "0.00"},
                        Case{0.5, 3, "0.500"}, Case{-12.345, 1, "-12.3"}, Case{1e6, 4, "1000000.0000"}})
    EXPECT_EQ(FF(c.v, c.decimals), c.text) << c.v;
  // FF0 rounds to a whole number with halves going up: 2.5 becomes "3".
  EXPECT_EQ(FF0(2.5), "3");
  EXPECT_EQ(FF0(1234567.4), "1234567");
  EXPECT_EQ(FF(7.25, 0), "7");

  // The page operators use the same formats: positions get one decimal (20.26 becomes 20.3),
  // colours three, line widths two, and the font size 6.5 is rounded to 7.
  TPdfPage p;
  p.Tx("x", 20.26, 594.5, 6.5);
  p.SetRGB(0.894, 0.114, 0.114);
  p.HLine(0, 595, 762, 1.5);
  EXPECT_EQ(p.Lines()[0], "BT /F1 7 Tf 20.3 594.5 Td (x) Tj ET");
  EXPECT_EQ(p.Lines()[1], "0.894 0.114 0.114 rg");
  EXPECT_EQ(p.Lines()[2], "1.50 w 0.0 762.0 m 595.0 762.0 l S");
}

// The size in Tf is a whole point with halves going up (5.5 gives 6, 9.4 gives 9); TxB sets its
// text in F2, where Tx uses F1.
TEST(PdfWriter, FontSizesRoundHalvesUp) {
  const std::pair<double, const char*> cases[] = {{6.5, "7"}, {5.5, "6"}, {5.8, "6"}, {7.5, "8"},
                                                  {8, "8"},   {12, "12"}, {6, "6"},   {9.4, "9"}};
  for (const auto& [size, text] : cases) {
    TPdfPage p;
    p.TxB("T", 20, 740, size);
    EXPECT_EQ(p.Lines()[0], std::string("BT /F2 ") + text + " Tf 20.0 740.0 Td (T) Tj ET") << size;
  }
}

TEST(PdfWriter, OperatorLines) {
  TPdfPage p;
  p.Tx("Page (1/2) \\", 20, 10, 6);
  // Expected order: SetStroke writes an upper-case RG with three decimals, and VLine without a
  // width uses 0.3. FillRect sets the fill colour, fills the rectangle and then resets the fill to
  // black. PdfImg scales and places the image with whole numbers in a q…Q block, and Add passes
  // its line unchanged.
  p.SetStroke(0.7, 0.7, 0.7);
  p.VLine(359, 616, 743);
  p.FillRect(20, 230, 555, 13, 0.094, 0.165, 0.306);
  p.PdfImg("ImWave", 20, 616, 335, 110);
  p.Add("0 0 0 RG");
  const std::vector<std::string> want = {"BT /F1 6 Tf 20.0 10.0 Td (Page \\(1/2\\) \\\\) Tj ET",
                                         "0.700 0.700 0.700 RG",
                                         "0.3 w 359.0 616.0 m 359.0 743.0 l S",
                                         "0.094 0.165 0.306 rg 20.0 230.0 555.0 13.0 re f",
                                         "0 0 0 rg",
                                         "q 335 0 0 110 20 616 cm /ImWave Do Q",
                                         "0 0 0 RG"};
  EXPECT_EQ(p.Lines(), want);
}

// Content turns each UTF-8 line into Windows-1252 and ends it with CR LF. Characters that code
// page lacks become '?' (the s-cedilla, the dotless i and the CJK character here), and a page with
// no lines gives an empty string.
TEST(PdfWriter, ContentIsWindows1252WithCrLfAfterEveryLine) {
  TPdfPage p;
  p.Add("A \u2014 \u00E9 \u20AC");  // em dash, e acute, euro sign
  p.Add("\u015F\u0131 \u4E2D");      // Turkish s-cedilla and dotless i, a CJK character
  EXPECT_EQ(p.Content(), std::string("A \x97 \xE9 \x80\r\n??\x20?\r\n"));
  EXPECT_EQ(TPdfPage().Content(), "");
}

// Each byte becomes exactly two upper-case hex digits (0x09 gives "09"), and a count of zero gives
// nothing.
TEST(PdfWriter, RGBHexIsTwoUppercaseDigitsPerByte) {
  const uint8_t bytes[] = {0x00, 0xAB, 0xFF, 0x10, 0x09};
  EXPECT_EQ(RGBHex(bytes, 5), "00ABFF1009");
  EXPECT_EQ(RGBHex(bytes, 0), "");
}

// 670 × 220 × 3 = 442200 bytes, one per colour channel; the (i*7)%251 pattern keeps the pixels
// from being uniform.
TEST(PdfWriter, ChartObjectOfA670x220RasterIsFlateCompressed) {
  RgbRaster r;
  r.width = 670;
  r.height = 220;
  r.rgb.resize(442200);
  for (size_t i = 0; i < r.rgb.size(); ++i) r.rgb[i] = static_cast<uint8_t>((i * 7) % 251);
  const std::string obj = ChartObj(&r, 11, 670, 220);
  const std::string head =
      "11 0 obj\n<< /Type /XObject /Subtype /Image /Width 670 /Height 220\n /ColorSpace /DeviceRGB "
      "/BitsPerComponent 8\n /Filter /FlateDecode /Length ";
  ASSERT_EQ(obj.substr(0, head.size()), head);
  const std::string data = StreamData(obj);
  ASSERT_FALSE(data.empty());
  // The pixels come back byte for byte through zlib, and the object ends right after them.
  EXPECT_EQ(Inflate(data, r.rgb.size()), std::string(r.rgb.begin(), r.rgb.end()));
  const std::string tail = "\nendstream\nendobj";
  EXPECT_EQ(obj.substr(obj.size() - tail.size()), tail);
  // The header ends with "/Length ", so the length value starts 8 bytes before the header's end,
  // and it must equal the size of the stream data.
  EXPECT_EQ(obj.find("/Length " + std::to_string(data.size()) + " >>\nstream\n"), head.size() - 8);
  // The object's size is the header up to the stream keyword, plus 10 for that keyword, plus the
  // data and the tail, so nothing may sit between them.
  EXPECT_EQ(obj.size(), obj.find(">>\nstream\n") + 10 + data.size() + tail.size());

  // A chart's white paper with a few lines shrinks to a small part of its raw size.
  RgbRaster chart;
  chart.width = 1110;
  chart.height = 334;
  // White paper, with the first channel of every pixel in row 200 set to zero. The compressed
  // stream must come to less than a fiftieth of the raw 1110 × 334 × 3 bytes.
  chart.rgb.assign(1110u * 334u * 3u, 0xFF);
  for (size_t x = 0; x < 1110; ++x) chart.rgb[(200u * 1110u + x) * 3u] = 0;
  EXPECT_LT(StreamData(ChartObj(&chart, 7, 1110, 334)).size(), chart.rgb.size() / 50);

  // No chart, an empty raster or one of another size: no image.
  EXPECT_EQ(ChartObj(nullptr, 11, 670, 220), "");
  // A width of 671 does not match the raster's 670, and a buffer one byte short of width × height
  // × 3 is refused as well.
  EXPECT_EQ(ChartObj(&r, 11, 671, 220), "");
  RgbRaster shortRaster = r;
  shortRaster.rgb.pop_back();
  EXPECT_EQ(ChartObj(&shortRaster, 11, 670, 220), "");
}

// Unlike ChartObj, the dictionary's later lines start without a blank, and the object ends with a
// line feed after endobj.
TEST(PdfWriter, BitmapObjectHasNoLeadingBlanksAndEndsWithLf) {
  RgbRaster r;
  r.width = 2;
  r.height = 1;
  r.rgb = {255, 0, 0, 0, 0, 255};
  const std::string obj = BitmapObj(&r, 17);
  const std::string head =
      "17 0 obj\n<< /Type /XObject /Subtype /Image /Width 2 /Height 1\n/ColorSpace /DeviceRGB "
      "/BitsPerComponent 8\n/Filter /FlateDecode /Length ";
  EXPECT_EQ(obj.substr(0, head.size()), head);
  EXPECT_EQ(Inflate(StreamData(obj), 6), std::string("\xFF\0\0\0\0\xFF", 6));
  // 18 is the length of "\nendstream\nendobj\n".
  EXPECT_EQ(obj.substr(obj.size() - 18), "\nendstream\nendobj\n");
  EXPECT_EQ(BitmapObj(nullptr, 17), "");
  const RgbRaster empty;
  EXPECT_EQ(BitmapObj(&empty, 17), "");
  RgbRaster noRows = r;
  noRows.height = 0;
  // A raster with no rows gives no object, even though its pixel buffer is not empty.
  EXPECT_EQ(BitmapObj(&noRows, 17), "");
}

TEST(PdfWriter, TextOutsideWinAnsiIsSetInTheFontThatHoldsIt) {
  struct Case {
    const char* text;
    bool bold;
    std::vector<std::pair<std::string, std::string>> runs;
  };
  // Reading the cases: F1 and F2 are the regular and bold WinAnsi fonts, F3 is Symbol, and F4 and
  // F5 are the regular and bold Latin Extended fonts. Adjacent characters of the same font form
  // one run, subscript and superscript digits become plain digits in F1, and a character no font
  // holds becomes '?'.
  const Case cases[] = {
      {"SEI 12.3 nm", false, {{"F1", "SEI 12.3 nm"}}},
      {"T = 25 \u00B0C \u2014 \u00B5m \u00B1", false, {{"F1", "T = 25 \xB0" "C \x97 \xB5m \xB1"}}},
      {"\u0394T = 3 \u00B0C", false, {{"F3", "D"}, {"F1", "T = 3 \xB0" "C"}}},
      {"mean\u224825 \u2264 30 \u2192 \u03A9", true, {{"F2", "mean"}, {"F3", "\xBB"}, {"F2", "25 "}, {"F3", "\xA3"},
                                                      {"F2", " 30 "}, {"F3", "\xAE"}, {"F2", " "}, {"F3", "W"}}},
      {"\u015Earj ba\u015Far\u0131l\u0131 \u011F", false,
       {{"F4", "\xDE"}, {"F1", "arj ba"}, {"F4", "\xDF"}, {"F1", "ar"}, {"F4", "\xB1"}, {"F1", "l"}, {"F4", "\xB1"},
        {"F1", " "}, {"F4", "\x9F"}}},
      {"\u0130\u0131", true, {{"F5", "\xB0\xB1"}}},
      {"CO\u2082 10\u2074", false, {{"F1", "CO2 104"}}},
      {"\u4E2D", false, {{"F1", "?"}}},  // no standard font holds it
  };
  for (const Case& c : cases) {
    std::vector<std::pair<std::string, std::string>> got;
    for (const TFontRun& r : FontRuns(c.text, c.bold)) got.emplace_back(r.font, r.bytes);
    EXPECT_EQ(got, c.runs) << c.text;
  }

  // On the page: the first piece placed, the others following it, each in its font.
  TPdfPage p;
  // Only the first run is placed with Td; the later runs just switch font with Tf and carry on
  // from where the previous one ended, and each run is escaped on its own.
  p.Tx("\u0394T (max)", 20, 380, 8);
  p.TxB("Plain", 20, 360, 8);
  EXPECT_EQ(p.Lines()[0], "BT /F3 8 Tf 20.0 380.0 Td (D) Tj /F1 8 Tf (T \\(max\\)) Tj ET");
  EXPECT_EQ(p.Lines()[1], "BT /F2 8 Tf 20.0 360.0 Td (Plain) Tj ET");
  // ExtraFonts is a bit mask of the extra fonts the page has used so far; setting a bold dotless i
  // adds the bold Latin Extended bit to the Symbol bit.
  EXPECT_EQ(p.ExtraFonts(), unsigned{kFontSymbol});
  p.TxB("\u0131", 0, 0, 6);
  EXPECT_EQ(p.ExtraFonts(), unsigned{kFontSymbol | kFontLatinExtBold});

  // The fonts' objects: Symbol with its map to Unicode, Helvetica with Latin Extended-A.
  EXPECT_EQ(ExtraFontObj(kFontSymbol, 20, 21),
            "20 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Symbol /ToUnicode 21 0 R >> endobj");
  const std::string latin = ExtraFontObj(kFontLatinExt, 22, 0);
  EXPECT_NE(latin.find("/BaseFont /Helvetica /Encoding << /Type /Encoding /BaseEncoding /WinAnsiEncoding "
                       "/Differences [128 /Amacron /amacron"),
            std::string::npos);
  EXPECT_NE(latin.find(" /Scedilla /scedilla "), std::string::npos);
  EXPECT_NE(latin.find(" /zcaron /longs] >> >> endobj"), std::string::npos);
  EXPECT_NE(ExtraFontObj(kFontLatinExtBold, 23, 0).find("/BaseFont /Helvetica-Bold /Encoding"), std::string::npos);
  // The map turns Symbol codes back into Unicode so that text copied from the PDF reads correctly;
  // 'W' must map to the Greek Omega rather than to the ohm sign.
  const std::string cmap = SymbolToUnicodeObj(21);
  EXPECT_NE(cmap.find("<44> <0394>\n"), std::string::npos);  // Delta
  EXPECT_NE(cmap.find("<BB> <2248>\n"), std::string::npos);  // approximately equal
  EXPECT_NE(cmap.find("<57> <03A9>\n"), std::string::npos);  // Omega, not the ohm sign
  EXPECT_EQ(cmap.find("<57> <2126>"), std::string::npos);
  EXPECT_EQ(cmap.substr(0, 20), "21 0 obj\n<< /Length ");
}

// Printable ASCII stays a literal string with the usual escaping. Anything else, including a tab,
// makes the whole string UTF-16BE hex behind the FEFF mark, with characters beyond the basic plane
// written as a surrogate pair.
TEST(PdfWriter, DocumentInformationStrings) {
  EXPECT_EQ(PdfTextString("Report (sine) \\ 1"), "(Report \\(sine\\) \\\\ 1)");
  EXPECT_EQ(PdfTextString("\u0394T 5\u00B0"), "<FEFF039400540020003500B0>");
  EXPECT_EQ(PdfTextString("\U0001F50B"), "<FEFFD83DDD0B>");  // beyond the basic plane: a surrogate pair
  EXPECT_EQ(PdfTextString("tab\there"), "<FEFF00740061006200090068006500720065>");
}

TEST(PdfWriter, JpegSizes) {
  struct Case {
    const char* what;
    std::string bytes;
    int w, h;
  };
  // Byte 20 is the first one after the start marker and the 18-byte APP0 segment, where the next
  // segment's 0xFF belongs.
  std::string noFf = Jpeg(0xC0, 640, 480);
  noFf[20] = '\x00';  // the byte after the first segment is not a marker
  std::string zeroLength = Jpeg(0xC0, 640, 480);
  // Byte 5 is the low byte of APP0's length, so the length becomes 1.
  zeroLength[5] = '\x01';  // a segment length below 2
  const Case cases[] = {
      {"baseline SOF0", Jpeg(0xC0, 2000, 267), 2000, 267},
      {"progressive SOF2", Jpeg(0xC2, 1100, 550), 1100, 550},
      {"extended SOF1", Jpeg(0xC1, 300, 200), 300, 200},
      {"lossless SOF3", Jpeg(0xC3, 17, 9), 17, 9},
      {"arithmetic SOF9", Jpeg(0xC9, 64, 32), 64, 32},
      {"arithmetic SOF11", Jpeg(0xCB, 65535, 1), 65535, 1},
      {"DHT is a segment, not a frame", Jpeg(0xC4, 640, 480), 0, 0},
      {"JPG marker 0xC8 is a segment", Jpeg(0xC8, 640, 480), 0, 0},
      {"0xCD frame falls back", Jpeg(0xCD, 640, 480), 0, 0},
      {"truncated inside the first segment", Jpeg(0xC0, 640, 480).substr(0, 12), 0, 0},
      {"truncated before the frame's size", Jpeg(0xC0, 640, 480).substr(0, 26), 0, 0},
      {"three bytes", "\xFF\xD8\xFF", 0, 0},
      {"empty", "", 0, 0},
      {"no marker", noFf, 0, 0},
      {"zero segment length", zeroLength, 0, 0},
  };
  for (const Case& c : cases) {
    // Both start at -1, so the checks also prove that a failed read writes 0 instead of leaving
    // the values untouched.
    int w = -1, h = -1;
    ReadJpegSize(c.bytes, w, h);
    EXPECT_EQ(w, c.w) << c.what;
    EXPECT_EQ(h, c.h) << c.what;
  }
}

// The file's bytes become the DCTDecode stream unchanged, and the size read from its frame header
// overrides the defaults passed in. When no size is found (the 0xCD frame), the defaults 2000 ×
// 258 are used. An empty file, a missing file or a folder gives no object.
TEST(PdfWriter, JpegObjPassesTheFileThroughWithItsSizeOrTheDefaults) {
  const fs::path dir = fs::temp_directory_path() / "voltaris_pdf_jpeg";
  fs::create_directories(dir);
  const std::string progressive = Jpeg(0xC2, 1100, 550);
  WriteAll(dir / "p.jpg", progressive);
  EXPECT_EQ(JpegObj((dir / "p.jpg").string(), 7, 2000, 267),
            "7 0 obj\n<< /Type /XObject /Subtype /Image /Width 1100 /Height 550\n /ColorSpace /DeviceRGB "
            "/BitsPerComponent 8\n /Filter /DCTDecode /Length " +
                std::to_string(progressive.size()) + " >>\nstream\n" + progressive + "\nendstream\nendobj");
  WriteAll(dir / "cd.jpg", Jpeg(0xCD, 640, 480));
  EXPECT_NE(JpegObj((dir / "cd.jpg").string(), 8, 2000, 258).find("/Width 2000 /Height 258\n"), std::string::npos);
  WriteAll(dir / "empty.jpg", "");
  EXPECT_EQ(JpegObj((dir / "empty.jpg").string(), 8, 2000, 258), "");
  EXPECT_EQ(JpegObj((dir / "missing.jpg").string(), 8, 2000, 258), "");
  EXPECT_EQ(JpegObj(dir.string(), 8, 2000, 258), "");  // a folder is no picture
  fs::remove_all(dir);
}

// Search order, as the steps below show: the passed path itself, then the program's folder, then
// up to five of its parents, then the current folder, and last the passed path's own folder. The
// program folder is nested seven levels deep so that the sixth parent can be shown to be skipped.
TEST(PdfWriter, FindImgSearchOrder) {
  const fs::path root = fs::temp_directory_path() / "voltaris_pdf_findimg";
  fs::remove_all(root);
  const fs::path prog = root / "a" / "b" / "c" / "d" / "e" / "f" / "bin";
  const fs::path other = root / "other";
  const fs::path cwd = root / "cwd";
  for (const fs::path& d : {prog, other, cwd}) fs::create_directories(d);
  const fs::path oldCwd = fs::current_path();
  fs::current_path(cwd);

  const std::string name = "ZodOduzaz.jpg";
  const std::string passed = (other / "Header.jpg").string();
  EXPECT_EQ(FindImg(passed, name, prog), "");
  // An empty passed path has no folder to search beside it, so the only copy that exists so far is
  // not found.
  EXPECT_EQ(FindImg("", name, prog), "");

  WriteAll(other / name, "x");  // beside the passed path: the last place searched
  EXPECT_EQ(FindImg(passed, name, prog), (other / name).string());
  EXPECT_EQ(FindImg("", name, prog), "");
  WriteAll(cwd / name, "x");  // the current folder comes before it
  // A match in the current folder comes back as an absolute path built from current_path().
  EXPECT_EQ(FindImg(passed, name, prog), (fs::current_path() / name).string());
  WriteAll(root / "a" / name, "x");  // six parents up from the program: too far
  EXPECT_EQ(FindImg(passed, name, prog), (fs::current_path() / name).string());
  WriteAll(root / "a" / "b" / name, "x");  // the fifth parent, the sixth folder: found
  EXPECT_EQ(FindImg(passed, name, prog), (root / "a" / "b" / name).string());
  WriteAll(prog / name, "x");  // the program's folder comes first
  EXPECT_EQ(FindImg(passed, name, prog), (prog / name).string());
  WriteAll(passed, "x");  // the passed path itself, when it exists
  EXPECT_EQ(FindImg(passed, name, prog), passed);

  fs::current_path(oldCwd);
  fs::remove_all(root);
}

// MarkObj notes where each object begins. The streams and the allocated numbers continue after the
// highest object so far (7, then 8). An empty image still leaves its number as a null object, as
// the check on object 8 below shows.
TEST(PdfWriter, StreamsImagesAndTheCrossReferenceTable) {
  TPdfFile f;
  f.MsA("%PDF-1.4");
  for (int i = 1; i <= 4; ++i) {
    f.MarkObj(i);
    f.MsA(std::to_string(i) + " 0 obj null endobj");
  }
  f.WriteStream(5, "BT ET\r\n");
  f.WriteStream(6, "");
  const int img = f.AllocObj();
  const int missing = f.AllocObj();
  EXPECT_EQ(img, 7);
  EXPECT_EQ(missing, 8);
  f.WriteImg(img, "7 0 obj\n<< >>\nstream\nAB>\nendstream\nendobj");
  f.WriteImg(missing, "");
  f.Finish();
  const std::string& pdf = f.Bytes();

  // /Length counts the data bytes only, CR LF included (7 for "BT ET\r\n"); the line feed written
  // before endstream is not counted.
  EXPECT_NE(pdf.find("5 0 obj << /Length 7 >>\nstream\nBT ET\r\n\nendstream\nendobj\n"), std::string::npos);
  EXPECT_NE(pdf.find("6 0 obj << /Length 0 >>\nstream\n\nendstream\nendobj\n"), std::string::npos);
  EXPECT_NE(pdf.find("endobj\n8 0 obj null endobj\nxref\n"), std::string::npos);

  const size_t xref = pdf.find("xref\n");
  ASSERT_NE(xref, std::string::npos);
  const std::string table = pdf.substr(xref);
  // "0 9" covers objects 0 to 8. Entry 0 is the free head with generation 65535, and each entry is
  // exactly 20 bytes: a ten-digit offset, a space, a five-digit generation, " n " and a line feed.
  const std::string head = "xref\n0 9\n0000000000 65535 f \n";
  ASSERT_EQ(table.substr(0, head.size()), head);
  for (int i = 1; i <= 8; ++i) {
    const std::string entry = table.substr(head.size() + static_cast<size_t>(i - 1) * 20, 20);
    ASSERT_EQ(entry.size(), 20u);
    EXPECT_EQ(entry.substr(10), " 00000 n \n") << i;
    const size_t offset = std::stoul(entry.substr(0, 10));
    // Every offset must land exactly on that object's "i 0 obj" line.
    EXPECT_EQ(pdf.compare(offset, std::to_string(i).size() + 6, std::to_string(i) + " 0 obj"), 0) << i;
  }
  // startxref gives the byte offset of the "xref" keyword, and /Size is one more than the highest
  // object number.
  const std::string trailer = "trailer << /Size 9 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF";
  EXPECT_EQ(table.substr(head.size() + 8 * 20), trailer);  // no LF after %%EOF

  // With a document information object the trailer names it.
  TPdfFile g;
  g.MarkObj(7);
  g.AllocObj();
  g.MsA("7 0 obj << /Title (x) >> endobj");
  // Passing an object number to Finish names that object as /Info in the trailer.
  g.Finish(7);
  EXPECT_NE(g.Bytes().find("trailer << /Size 8 /Root 1 0 R /Info 7 0 R >>\nstartxref\n"), std::string::npos);
}
