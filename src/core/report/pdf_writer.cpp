/*
 * Builds the bytes of a PDF report from text, rules, filled boxes and pictures. UTF-8 text is
 * split into runs for standard Type 1 fonts: Windows-1252 in F1/F2, Latin Extended-A in F4/F5
 * through a Differences encoding, and Greek and maths signs in the Symbol font F3. TPdfPage
 * collects content-stream operator lines and records in extraFonts_ which of F3, F4 and F5 its
 * text used, so their objects from ExtraFontObj and SymbolToUnicodeObj can be written. TPdfFile
 * appends every object to ms_. MarkObj stores each object's byte offset in off_ just before its
 * text is added, and Finish must come last, because it builds the xref table, trailer and
 * startxref from those offsets.
 */
#include "report/pdf_writer.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <fstream>
#include <iterator>

#include <zlib.h>

#include <stdexcept>

#include "common/number_format.h"
#include "common/utf8.h"

namespace voltaris::pdf {

namespace {

// Fixed-point text of a single-precision operand: the C format "%.<decimals>f" without
// any locale (std::to_chars never looks at it).
std::string Fixed(double value, int decimals) {
  // Rounding through float first makes the text show the single-precision value; 0.1 becomes
  // 0.100000001490116..., which still prints as "0.100" with three decimals.
  const double v = static_cast<double>(static_cast<float>(value));
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  // When the fixed text would not fit in 64 characters, which only happens for huge values,
  // to_chars reports an error and the operand falls back to "0".
  if (res.ec != std::errc{}) return "0";
  return std::string(buf, res.ptr);
}

// A font size in whole points, halves rounded up (6.5 -> 7, 5.5 -> 6).
std::string FontSize(double size) {
  // Adding 0.5 and flooring rounds halves up: 6.49 gives floor(6.99) = 6 and 6.5 gives 7; -0.5
  // gives 0.
  const double rounded = std::floor(static_cast<double>(static_cast<float>(size)) + 0.5);
  return std::to_string(static_cast<long long>(rounded));
}

// Code points of the 0x80..0x9F row of Windows-1252 (0 = unassigned).
constexpr std::array<char32_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Greek letters and mathematical signs of the Symbol font: code point, Symbol code.
struct SymbolGlyph {
  char32_t cp;
  unsigned char code;
};
constexpr SymbolGlyph kSymbolGlyphs[] = {
    {0x0391, 0x41}, {0x0392, 0x42}, {0x03A7, 0x43}, {0x0394, 0x44}, {0x0395, 0x45}, {0x03A6, 0x46},
    {0x0393, 0x47}, {0x0397, 0x48}, {0x0399, 0x49}, {0x039A, 0x4B}, {0x039B, 0x4C}, {0x039C, 0x4D},
    {0x039D, 0x4E}, {0x039F, 0x4F}, {0x03A0, 0x50}, {0x0398, 0x51}, {0x03A1, 0x52}, {0x03A3, 0x53},
    {0x03A4, 0x54}, {0x03A5, 0x55}, {0x03A9, 0x57}, {0x039E, 0x58}, {0x03A8, 0x59}, {0x0396, 0x5A},
    {0x03B1, 0x61}, {0x03B2, 0x62}, {0x03C7, 0x63}, {0x03B4, 0x64}, {0x03B5, 0x65}, {0x03C6, 0x66},
    {0x03B3, 0x67}, {0x03B7, 0x68}, {0x03B9, 0x69}, {0x03D5, 0x6A}, {0x03BA, 0x6B}, {0x03BB, 0x6C},
    {0x03BC, 0x6D}, {0x03BD, 0x6E}, {0x03BF, 0x6F}, {0x03C0, 0x70}, {0x03B8, 0x71}, {0x03C1, 0x72},
    {0x03C3, 0x73}, {0x03C4, 0x74}, {0x03C5, 0x75}, {0x03D6, 0x76}, {0x03C9, 0x77}, {0x03BE, 0x78},
    {0x03C8, 0x79}, {0x03B6, 0x7A}, {0x03C2, 0x56}, {0x03D1, 0x4A},
    {0x2126, 0x57},  // ohm sign
    {0x2206, 0x44},  // increment
    {0x2200, 0x22}, {0x2203, 0x24}, {0x220B, 0x27}, {0x2217, 0x2A}, {0x2212, 0x2D}, {0x2245, 0x40},
    {0x2234, 0x5C}, {0x22A5, 0x5E}, {0x223C, 0x7E}, {0x2032, 0xA2}, {0x2264, 0xA3}, {0x2044, 0xA4},
    {0x221E, 0xA5}, {0x2194, 0xAB}, {0x2190, 0xAC}, {0x2191, 0xAD}, {0x2192, 0xAE}, {0x2193, 0xAF},
    {0x2033, 0xB2}, {0x2265, 0xB3}, {0x221D, 0xB5}, {0x2202, 0xB6}, {0x2260, 0xB9}, {0x2261, 0xBA},
    {0x2248, 0xBB}, {0x21B5, 0xBF}, {0x2135, 0xC0}, {0x2111, 0xC1}, {0x211C, 0xC2}, {0x2118, 0xC3},
    {0x2297, 0xC4}, {0x2295, 0xC5}, {0x2205, 0xC6}, {0x2229, 0xC7}, {0x222A, 0xC8}, {0x2283, 0xC9},
    {0x2287, 0xCA}, {0x2284, 0xCB}, {0x2282, 0xCC}, {0x2286, 0xCD}, {0x2208, 0xCE}, {0x2209, 0xCF},
    {0x2220, 0xD0}, {0x2207, 0xD1}, {0x220F, 0xD5}, {0x221A, 0xD6}, {0x22C5, 0xD7}, {0x2227, 0xD9},
    {0x2228, 0xDA}, {0x21D4, 0xDB}, {0x21D0, 0xDC}, {0x21D1, 0xDD}, {0x21D2, 0xDE}, {0x21D3, 0xDF},
    {0x25CA, 0xE0}, {0x2211, 0xE5}, {0x222B, 0xF2}};

// Glyph names of U+0100..U+017F (Latin Extended-A) in order: the encoding of F4 and F5
// puts them at codes 128..255.
constexpr std::array<const char*, 128> kLatinExtNames = {
    "Amacron", "amacron", "Abreve", "abreve", "Aogonek", "aogonek", "Cacute", "cacute",
    "Ccircumflex", "ccircumflex", "Cdotaccent", "cdotaccent", "Ccaron", "ccaron", "Dcaron", "dcaron",
    "Dcroat", "dcroat", "Emacron", "emacron", "Ebreve", "ebreve", "Edotaccent", "edotaccent",
    "Eogonek", "eogonek", "Ecaron", "ecaron", "Gcircumflex", "gcircumflex", "Gbreve", "gbreve",
    "Gdotaccent", "gdotaccent", "Gcommaaccent", "gcommaaccent", "Hcircumflex", "hcircumflex", "Hbar", "hbar",
    "Itilde", "itilde", "Imacron", "imacron", "Ibreve", "ibreve", "Iogonek", "iogonek",
    "Idotaccent", "dotlessi", "IJ", "ij", "Jcircumflex", "jcircumflex", "Kcommaaccent", "kcommaaccent",
    "kgreenlandic", "Lacute", "lacute", "Lcommaaccent", "lcommaaccent", "Lcaron", "lcaron", "Ldot",
    "ldot", "Lslash", "lslash", "Nacute", "nacute", "Ncommaaccent", "ncommaaccent", "Ncaron",
    "ncaron", "napostrophe", "Eng", "eng", "Omacron", "omacron", "Obreve", "obreve",
    "Ohungarumlaut", "ohungarumlaut", "OE", "oe", "Racute", "racute", "Rcommaaccent", "rcommaaccent",
    "Rcaron", "rcaron", "Sacute", "sacute", "Scircumflex", "scircumflex", "Scedilla", "scedilla",
    "Scaron", "scaron", "Tcommaaccent", "tcommaaccent", "Tcaron", "tcaron", "Tbar", "tbar",
    "Utilde", "utilde", "Umacron", "umacron", "Ubreve", "ubreve", "Uring", "uring",
    "Uhungarumlaut", "uhungarumlaut", "Uogonek", "uogonek", "Wcircumflex", "wcircumflex", "Ycircumflex", "ycircumflex",
    "Ydieresis", "Zacute", "zacute", "Zdotaccent", "zdotaccent", "Zcaron", "zcaron", "longs"};

// The Windows-1252 byte of a code point, or 0 when the code page lacks it.
unsigned char Cp1252Byte(char32_t cp) {
  // Windows-1252 agrees with the code points below 0x80 and from 0xA0 to 0xFF, so those map to
  // themselves. Code point 0 also yields byte 0, and callers tell it apart from "missing" by
  // testing cp == 0.
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<unsigned char>(cp);
  for (size_t i = 0; i < kCp1252High.size(); ++i)
    if (kCp1252High[i] != 0 && kCp1252High[i] == cp) return static_cast<unsigned char>(0x80 + i);
  return 0;
}

// Characters no standard font holds but whose plain form says the same: subscript and
// superscript digits, typographic hyphens and spaces.
char32_t PlainForm(char32_t cp) {
  // Subscript digits: U+2083 minus 0x2080 gives 3, so the result is '3'.
  if (cp >= 0x2080 && cp <= 0x2089) return U'0' + (cp - 0x2080);
  if (cp == 0x2070) return U'0';
  // Superscripts four to nine sit at U+2074..U+2079, so subtracting 0x2070 gives the digit: U+2075
  // becomes '5'. Superscripts one to three never get here in FontRuns, because they are in Latin-1
  // and Cp1252Byte takes them first.
  if (cp >= 0x2074 && cp <= 0x2079) return U'0' + (cp - 0x2070);
  if (cp == 0x2010 || cp == 0x2011) return U'-';
  if ((cp >= 0x2000 && cp <= 0x200A) || cp == 0x202F || cp == 0x205F) return U' ';
  // Zero means there is no plain form; FontRuns then writes '?'.
  return 0;
}

// Reads a big-endian 16-bit value from pos and pos + 1, so both must be inside b.
uint16_t Be16(std::string_view b, size_t pos) {
  return static_cast<uint16_t>((static_cast<unsigned char>(b[pos]) << 8) | static_cast<unsigned char>(b[pos + 1]));
}

bool IsFile(const std::filesystem::path& p) {
  std::error_code ec;
  // The error_code overload makes missing or unreadable paths return false instead of throwing.
  return !p.empty() && std::filesystem::is_regular_file(p, ec);
}

// The common part of the two raster object headers: the pixels Flate-compressed.
std::string RasterObj(const RgbRaster& raster, int objNum, const char* dictIndent, const char* tail) {
  // The whole RGB buffer is compressed in one call; a zlib failure surfaces as the runtime_error
  // from Deflate.
  const std::string data =
      Deflate(std::string_view(reinterpret_cast<const char*>(raster.rgb.data()), raster.rgb.size()));
  // Length is the compressed size. dictIndent only changes the layout of the chart and bitmap
  // dictionaries, and tail closes the stream and the object.
  std::string s = std::to_string(objNum) + " 0 obj\n<< /Type /XObject /Subtype /Image /Width " +
                  std::to_string(raster.width) + " /Height " + std::to_string(raster.height) + "\n" + dictIndent +
                  "/ColorSpace /DeviceRGB /BitsPerComponent 8\n" + dictIndent +
                  "/Filter /FlateDecode /Length " + std::to_string(data.size()) + " >>\nstream\n";
  s.reserve(s.size() + data.size() + 32);
  s += data;
  s += tail;
  return s;
}

}  // namespace

// Escapes only the characters a PDF literal string treats specially, so "a(b)" becomes "a\(b\)";
// every other byte, including newlines and non-ASCII bytes, passes through unchanged.
std::string PdfStr(std::string_view text) {
  std::string s;
  s.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '(' || c == ')' || c == '\\') s += '\\';
    s += c;
  }
  return s;
}

std::string FF(double value, int decimals) {
  // A count of zero or less uses the whole-number pattern; otherwise the pattern gets one '0' per
  // decimal, "0.00" for 2, always with '.' as the separator.
  if (decimals <= 0) return FF0(value);
  return FormatFloat("0." + std::string(static_cast<size_t>(decimals), '0'), value, '.');
}

std::string FF0(double value) { return FormatFloat("0", value, '.'); }

// Grows out once and fills the new space through a pointer with two uppercase hex digits per byte,
// appending after any existing text; a count of 0 leaves out unchanged.
void AppendRGBHex(std::string& out, const uint8_t* bytes, size_t count) {
  static constexpr char HC[] = "0123456789ABCDEF";
  const size_t start = out.size();
  out.resize(start + count * 2);
  char* p = out.data() + start;
  for (size_t i = 0; i < count; ++i) {
    *p++ = HC[bytes[i] >> 4];
    *p++ = HC[bytes[i] & 0x0F];
  }
}

std::string RGBHex(const uint8_t* bytes, size_t count) {
  std::string s;
  AppendRGBHex(s, bytes, count);
  return s;
}

// Each code point becomes one byte; characters the code page lacks become '?', and a NUL code
// point stays a NUL byte.
std::string ToWin1252(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (char32_t cp : DecodeUtf8(utf8)) {
    const unsigned char b = Cp1252Byte(cp);
    out += b != 0 || cp == 0 ? static_cast<char>(b) : '?';
  }
  return out;
}

// The checks run in a fixed order: Windows-1252 first, then Latin Extended-A, then Symbol, then
// PlainForm, and '?' in the base font last. For "Ωx", Ω is neither in the code page nor in
// U+0100..U+017F, so it goes to F3 as 0x57 and 'x' starts a second run in F1. Empty input returns
// no runs.
std::vector<TFontRun> FontRuns(std::string_view utf8, bool bold) {
  const std::string base = bold ? "F2" : "F1";
  const std::string latin = bold ? "F5" : "F4";
  std::vector<TFontRun> runs;
  const auto put = [&](const std::string& font, unsigned char byte) {
    // A new run starts only when the font changes, so neighbouring characters of the same font
    // share one string.
    if (runs.empty() || runs.back().font != font) runs.push_back({font, {}});
    runs.back().bytes += static_cast<char>(byte);
  };
  for (char32_t cp : DecodeUtf8(utf8)) {
    if (const unsigned char b = Cp1252Byte(cp); b != 0 || cp == 0) {
      put(base, b);
      continue;
    }
    if (cp >= 0x100 && cp <= 0x17F) {
      // Offsets from U+0100 keep the order of kLatinExtNames; U+0141 becomes byte 0xC1, whose name
      // at index 65 is "Lslash".
      put(latin, static_cast<unsigned char>(0x80 + (cp - 0x100)));
      continue;
    }
    bool symbol = false;
    // Linear search in which the first entry wins, so code points that share a Symbol code, such
    // as the ohm sign and omega, both give that code.
    for (const SymbolGlyph& g : kSymbolGlyphs)
      if (g.cp == cp) {
        put("F3", g.code);
        symbol = true;
        break;
      }
    if (symbol) continue;
    const char32_t plain = PlainForm(cp);
    // A plain form is always ASCII, so the cast keeps it exactly.
    put(base, plain != 0 ? static_cast<unsigned char>(plain) : static_cast<unsigned char>('?'));
  }
  return runs;
}

// Any flag other than kFontSymbol gets a Helvetica variant, and it is bold only for
// kFontLatinExtBold.
std::string ExtraFontObj(unsigned font, int objNum, int toUnicodeObj) {
  const std::string head = std::to_string(objNum) + " 0 obj\n";
  if (font == kFontSymbol)
    return head + "<< /Type /Font /Subtype /Type1 /BaseFont /Symbol /ToUnicode " + std::to_string(toUnicodeObj) +
           " 0 R >> endobj";
  // Differences starting at 128 renames codes 128..255 in order, one per name; codes below 128
  // keep their WinAnsiEncoding glyphs.
  std::string differences = "[128";
  for (const char* name : kLatinExtNames) {
    differences += " /";
    differences += name;
  }
  differences += "]";
  return head + "<< /Type /Font /Subtype /Type1 /BaseFont /" +
         (font == kFontLatinExtBold ? "Helvetica-Bold" : "Helvetica") +
         " /Encoding << /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences " + differences +
         " >> >> endobj";
}

// Writes a ToUnicode CMap stream for the Symbol font, so text copied or extracted from F3 runs
// maps back to Unicode.
std::string SymbolToUnicodeObj(int objNum) {
  // Each code once: the first code point listed for it (Greek capital delta rather than
  // the increment sign, Greek omega rather than the ohm sign).
  std::vector<std::pair<unsigned char, char32_t>> map;
  for (const SymbolGlyph& g : kSymbolGlyphs) {
    bool seen = false;
    // Scans every kept pair, so a code already present is skipped and the first listed code point
    // stays.
    for (const auto& [code, cp] : map) seen = seen || code == g.code;
    if (!seen) map.emplace_back(g.code, g.cp);
  }
  std::string cmap =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<00> <FF>\nendcodespacerange\n";
  char entry[32];
  // Entries go out in groups of at most 100, the most one beginbfchar block may hold.
  for (size_t i = 0; i < map.size(); i += 100) {
    const size_t n = std::min<size_t>(100, map.size() - i);
    cmap += std::to_string(n) + " beginbfchar\n";
    for (size_t k = i; k < i + n; ++k) {
      // The source code is printed as two hex digits and the destination as four; every code point
      // in kSymbolGlyphs is below 0x10000, so four digits hold it.
      std::snprintf(entry, sizeof entry, "<%02X> <%04X>\n", map[k].first, static_cast<unsigned>(map[k].second));
      cmap += entry;
    }
    cmap += "endbfchar\n";
  }
  cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  // Length counts the CMap text exactly; the "endstream" that follows lies outside it.
  return std::to_string(objNum) + " 0 obj\n<< /Length " + std::to_string(cmap.size()) + " >>\nstream\n" + cmap +
         "endstream\nendobj";
}

std::string Deflate(std::string_view bytes) {
  // compressBound gives the worst-case output size, so a single compress2 call is enough.
  // compress2 then rewrites size to the real length, and resize trims the rest.
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(size, '\0');
  const int rc = compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                           static_cast<uLong>(bytes.size()), Z_DEFAULT_COMPRESSION);
  if (rc != Z_OK) throw std::runtime_error("zlib could not compress a picture of the report (error " +
                                           std::to_string(rc) + ")");
  out.resize(size);
  return out;
}

// Text made only of printable ASCII becomes a literal string, and the empty string gives "()".
// Anything else becomes UTF-16BE hex with the FEFF byte-order mark, so "é" gives "<FEFF00E9>".
std::string PdfTextString(std::string_view utf8) {
  bool plain = true;
  for (char c : utf8) plain = plain && c >= 0x20 && c < 0x7F;
  if (plain) return "(" + PdfStr(utf8) + ")";
  std::string hex = "<FEFF";
  char unit[8];
  const auto put16 = [&](unsigned v) {
    std::snprintf(unit, sizeof unit, "%04X", v & 0xFFFFu);
    hex += unit;
  };
  for (char32_t cp : DecodeUtf8(utf8)) {
    if (cp >= 0x10000) {
      // Code points above the BMP become a surrogate pair: U+1F600 gives v = 0xF600, then 0xD800 +
      // 0x3D = D83D and 0xDC00 + 0x200 = DE00.
      const char32_t v = cp - 0x10000;
      put16(0xD800 + static_cast<unsigned>(v >> 10));
      put16(0xDC00 + static_cast<unsigned>(v & 0x3FF));
    } else {
      put16(static_cast<unsigned>(cp));
    }
  }
  return hex + ">";
}

// Walks the JPEG segments that follow the start-of-image marker and stops at the first
// start-of-frame marker, which stores height before width. Both outputs stay 0 when no frame
// header is found or a segment looks malformed.
void ReadJpegSize(std::string_view b, int& width, int& height) {
  width = 0;
  height = 0;
  if (b.size() <= 3) return;
  size_t pos = 2;  // after the start-of-image marker
  // Requiring pos + 8 < size keeps the frame header's reads at pos + 5 .. pos + 8 inside the
  // buffer.
  while (pos + 8 < b.size()) {
    if (static_cast<unsigned char>(b[pos]) != 0xFF) return;
    const auto marker = static_cast<unsigned char>(b[pos + 1]);
    switch (marker) {
      // These are the start-of-frame markers; C4, C8 and CC are other segment types, so they are
      // skipped.
      case 0xC0: case 0xC1: case 0xC2: case 0xC3: case 0xC5:
      case 0xC6: case 0xC7: case 0xC9: case 0xCA: case 0xCB:
        height = Be16(b, pos + 5);
        width = Be16(b, pos + 7);
        return;
      default: break;
    }
    if (pos + 3 >= b.size()) return;
    const uint16_t len = Be16(b, pos + 2);
    // A segment length counts its own two bytes, so a value below 2 could not move pos forward.
    // The next marker lies at pos + 2 + len.
    if (len < 2) return;
    pos += 2 + len;
  }
}

// Looks in this order: passedPath itself, then fileName in programDir and up to five of its
// ancestors, then in the current directory, then beside passedPath. It returns an empty string
// when none is a regular file.
std::string FindImg(const std::string& passedPath, const std::string& fileName,
                    const std::filesystem::path& programDir) {
  namespace fs = std::filesystem;
  if (!passedPath.empty() && IsFile(passedPath)) return passedPath;
  fs::path dir = programDir;
  for (int i = 0; i < 6 && !dir.empty(); ++i) {
    if (IsFile(dir / fileName)) return (dir / fileName).string();
    const fs::path parent = dir.parent_path();
    // At a filesystem root, parent_path returns the same path, so the climb stops there.
    if (parent == dir) break;  // no parent remains
    dir = parent;
  }
  std::error_code ec;
  const fs::path cwd = fs::current_path(ec);
  if (!ec && IsFile(cwd / fileName)) return (cwd / fileName).string();
  if (!passedPath.empty()) {
    const fs::path beside = fs::path(passedPath).parent_path() / fileName;
    if (IsFile(beside)) return beside.string();
  }
  return "";
}

// ---- Page operators ----

void TPdfPage::Text(bool bold, std::string_view text, double x, double y, double size) {
  const std::string fontSize = FontSize(size);
  std::vector<TFontRun> runs = FontRuns(text, bold);
  // Empty text yields no runs; an empty piece in the base font still emits a complete BT ... ET
  // block.
  if (runs.empty()) runs.push_back({bold ? "F2" : "F1", {}});
  // The first piece is placed; each further one follows where the one before it ended.
  std::string line = "BT /" + runs[0].font + " " + fontSize + " Tf " + Fixed(x, 1) + " " + Fixed(y, 1) + " Td (" +
                     PdfStr(runs[0].bytes) + ") Tj";
  for (size_t i = 1; i < runs.size(); ++i)
    line += " /" + runs[i].font + " " + fontSize + " Tf (" + PdfStr(runs[i].bytes) + ") Tj";
  line += " ET";
  // Records which extra fonts this page used, so their font objects can be written for it.
  for (const TFontRun& r : runs) {
    if (r.font == "F3") extraFonts_ |= kFontSymbol;
    if (r.font == "F4") extraFonts_ |= kFontLatinExt;
    if (r.font == "F5") extraFonts_ |= kFontLatinExtBold;
  }
  lines_.push_back(std::move(line));
}

void TPdfPage::Tx(std::string_view text, double x, double y, double size) { Text(false, text, x, y, size); }
void TPdfPage::TxB(std::string_view text, double x, double y, double size) { Text(true, text, x, y, size); }

void TPdfPage::SetRGB(double r, double g, double b) {
  // rg sets the fill colour used by text and rectangles; SetStroke's RG sets the line colour.
  lines_.push_back(Fixed(r, 3) + " " + Fixed(g, 3) + " " + Fixed(b, 3) + " rg");
}

void TPdfPage::SetStroke(double r, double g, double b) {
  lines_.push_back(Fixed(r, 3) + " " + Fixed(g, 3) + " " + Fixed(b, 3) + " RG");
}

void TPdfPage::HLine(double x1, double x2, double y, double width) {
  // Line width gets two decimals and coordinates get one, so 0.25 stays 0.25 while 10.04 becomes
  // 10.0.
  lines_.push_back(Fixed(width, 2) + " w " + Fixed(x1, 1) + " " + Fixed(y, 1) + " m " + Fixed(x2, 1) + " " +
                   Fixed(y, 1) + " l S");
}

void TPdfPage::VLine(double x, double y1, double y2) {
  lines_.push_back("0.3 w " + Fixed(x, 1) + " " + Fixed(y1, 1) + " m " + Fixed(x, 1) + " " + Fixed(y2, 1) + " l S");
}

void TPdfPage::FillRect(double x, double y, double w, double h, double r, double g, double b) {
  lines_.push_back(Fixed(r, 3) + " " + Fixed(g, 3) + " " + Fixed(b, 3) + " rg " + Fixed(x, 1) + " " + Fixed(y, 1) +
                   " " + Fixed(w, 1) + " " + Fixed(h, 1) + " re f");
  // The fill goes back to black afterwards, so text that follows draws black whatever colour
  // SetRGB set before.
  lines_.push_back("0 0 0 rg");
}

void TPdfPage::PdfImg(std::string_view name, int x, int y, int w, int h) {
  // cm scales the unit image square to w by h at x, y; q and Q keep that matrix from affecting
  // later operators.
  lines_.push_back("q " + std::to_string(w) + " 0 0 " + std::to_string(h) + " " + std::to_string(x) + " " +
                   std::to_string(y) + " cm /" + std::string(name) + " Do Q");
}

// Every line, the last included, ends with CRLF.
std::string TPdfPage::Content() const {
  std::string bytes;
  for (const std::string& line : lines_) {
    bytes += line;
    bytes += "\r\n";
  }
  return bytes;
}

// ---- Image objects ----

std::string ChartObj(const RgbRaster* raster, int objNum, int width, int height) {
  // An empty result, given for a missing, invalid or wrongly sized raster, makes WriteImg write a
  // null object in its place.
  if (raster == nullptr || !raster->Valid() || raster->width != width || raster->height != height) return "";
  return RasterObj(*raster, objNum, " ", "\nendstream\nendobj");
}

std::string BitmapObj(const RgbRaster* bitmap, int objNum) {
  if (bitmap == nullptr || !bitmap->Valid()) return "";
  return RasterObj(*bitmap, objNum, "", "\nendstream\nendobj\n");
}

// Embeds the file bytes unchanged under DCTDecode. The size comes from the JPEG header when it can
// be read, otherwise from the defaults.
std::string JpegObj(const std::string& path, int objNum, int defaultWidth, int defaultHeight) {
  if (!IsFile(path)) return "";
  std::ifstream in(path, std::ios::binary);
  if (!in) return "";
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty()) return "";
  int w = 0, h = 0;
  ReadJpegSize(bytes, w, h);
  if (w <= 0 || h <= 0) {
    w = defaultWidth;
    h = defaultHeight;
  }
  std::string s = std::to_string(objNum) + " 0 obj\n<< /Type /XObject /Subtype /Image /Width " + std::to_string(w) +
                  " /Height " + std::to_string(h) +
                  "\n /ColorSpace /DeviceRGB /BitsPerComponent 8\n /Filter /DCTDecode /Length " +
                  std::to_string(bytes.size()) + " >>\nstream\n";
  s += bytes;
  s += "\nendstream\nendobj";
  return s;
}

// ---- File assembly ----

TPdfFile::TPdfFile() : off_(7, 0) {}

void TPdfFile::MsA(std::string_view bytes) {
  ms_ += bytes;
  ms_ += '\n';
}

void TPdfFile::MsRaw(std::string_view bytes) { ms_ += bytes; }

// Object numbers of 0 or less are ignored. off_ grows as needed, and the stored offset is ms_'s
// length, because ms_ holds the whole file so far; the call must therefore come right before the
// object's text is appended.
void TPdfFile::MarkObj(int objNum) {
  if (objNum <= 0) return;
  if (off_.size() <= static_cast<size_t>(objNum)) off_.resize(static_cast<size_t>(objNum) + 1, 0);
  off_[static_cast<size_t>(objNum)] = ms_.size();
}

void TPdfFile::WriteStream(int objNum, std::string_view bytes) {
  MarkObj(objNum);
  // Length is the exact data size; the newline added after the data lies outside it.
  MsA(std::to_string(objNum) + " 0 obj << /Length " + std::to_string(bytes.size()) + " >>");
  MsA("stream");
  MsRaw(bytes);
  MsRaw("\n");
  MsA("endstream");
  MsA("endobj");
}

void TPdfFile::WriteImg(int objNum, std::string_view objectText) {
  MarkObj(objNum);
  if (objectText.empty()) {
    // A null object keeps the number defined, so the xref entry written for it still points at an
    // object.
    MsA(std::to_string(objNum) + " 0 obj null endobj");
  } else {
    MsRaw(objectText);
    MsRaw("\n");
  }
}

// Each entry is 20 bytes: a zero-padded 10-digit offset, generation 00000 and "n", ending in space
// and newline. Object 0 is the free-list head with generation 65535, and a number never marked
// gets offset 0.
void TPdfFile::Finish(int infoObj) {
  const size_t xrefPos = ms_.size();
  const int highest = HighestObj();
  // The Size counts object 0 as well, so it is the highest object number plus one.
  const std::string size = std::to_string(highest + 1);
  MsRaw("xref\n0 " + size + "\n0000000000 65535 f \n");
  for (int i = 1; i <= highest; ++i) {
    const size_t offset = static_cast<size_t>(i) < off_.size() ? off_[static_cast<size_t>(i)] : 0;
    char entry[32];
    std::snprintf(entry, sizeof entry, "%.10zu 00000 n \n", offset);
    MsRaw(entry);
  }
  // The catalog is always object 1; /Info is added only when infoObj is positive.
  MsRaw("trailer << /Size " + size + " /Root 1 0 R" + (infoObj > 0 ? " /Info " + std::to_string(infoObj) + " 0 R" : "") +
        " >>\n");
  MsRaw("startxref\n");
  // startxref holds the byte offset of the "xref" keyword, taken before the table was written.
  MsRaw(std::to_string(xrefPos));
  MsRaw("\n%%EOF");
}

}  // namespace voltaris::pdf
