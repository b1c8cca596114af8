/*
 * Checks and decodes UTF-8 and converts it to and from the UTF-16 and UTF-32 byte forms.
 * FirstInvalidUtf8 and DecodeUtf8 classify lead bytes the same way. Utf8ToWide decodes through
 * DecodeUtf8 and writes each code unit in the form's byte order. WideToUtf8 reads code units back
 * and appends each code point with AppendUtf8. Byte order marks stay outside the conversions:
 * WideFormOfMark detects one and WideFormMark supplies it.
 */
#include "common/utf8.h"

#include <cstdio>

namespace voltaris {

size_t FirstInvalidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    // The lead byte's high bits give the length: 110xxxxx two, 1110xxxx three, 11110xxx four; a
    // stray continuation byte or 0xF8 and above gives 0 and is reported here.
    const size_t len = (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > s.size()) return i;
    for (size_t k = 1; k < len; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return i;
    }
    i += len;
  }
  return std::string_view::npos;
}

bool IsValidUtf8(std::string_view s) { return FirstInvalidUtf8(s) == std::string_view::npos; }

std::vector<char32_t> DecodeUtf8(std::string_view s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    // A bad or truncated sequence gives U+FFFD and advances by one byte, so decoding picks up
    // again at the next lead byte.
    if (len == 0 || i + len > s.size()) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // The mask keeps the lead byte's payload bits, 0x1F, 0x0F or 0x07 for two, three or four
    // bytes; e.g. C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
    char32_t cp = len == 1 ? c : c & (0xFF >> (len + 1));
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc >> 6) != 0x2) { ok = false; break; }
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (!ok) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += len;
  }
  return out;
}

void AppendUtf8(std::string& out, char32_t cp) {
  // The byte count follows the range: below 0x80 one, below 0x800 two, below 0x10000 three, else
  // four; e.g. 0xE9 gives C3 A9.
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

const char* WideFormName(TWideForm form) {
  // Every form other than the two UTF-16 ones is named UTF-32.
  return form == TWideForm::Utf16LE || form == TWideForm::Utf16BE ? "UTF-16" : "UTF-32";
}

size_t WideFormOfMark(std::string_view bytes, TWideForm& form) {
  const std::string_view head = bytes.substr(0, 4);
  // The four-byte marks are tested first because FF FE also begins the UTF-32LE mark.
  if (head == std::string_view("\xFF\xFE\0\0", 4)) {
    form = TWideForm::Utf32LE;
    return 4;
  }
  if (head == std::string_view("\0\0\xFE\xFF", 4)) {
    form = TWideForm::Utf32BE;
    return 4;
  }
  if (head.starts_with("\xFF\xFE")) {
    form = TWideForm::Utf16LE;
    return 2;
  }
  if (head.starts_with("\xFE\xFF")) {
    form = TWideForm::Utf16BE;
    return 2;
  }
  return 0;
}

std::string_view WideFormMark(TWideForm form) {
  switch (form) {
    case TWideForm::Utf16LE: return {"\xFF\xFE", 2};
    case TWideForm::Utf16BE: return {"\xFE\xFF", 2};
    case TWideForm::Utf32LE: return {"\xFF\xFE\0\0", 4};
    case TWideForm::Utf32BE: return {"\0\0\xFE\xFF", 4};
  }
  return {};
}

std::string Utf8ToWide(std::string_view text, TWideForm form) {
  const bool wide32 = form == TWideForm::Utf32LE || form == TWideForm::Utf32BE;
  const bool little = form == TWideForm::Utf16LE || form == TWideForm::Utf32LE;
  const size_t unit = wide32 ? 4 : 2;
  std::string out;
  out.reserve(text.size() * unit);
  const auto put = [&](char32_t v) {
    for (size_t k = 0; k < unit; ++k) {
      // Little-endian writes the low byte first, big-endian the high byte first.
      const size_t shift = 8 * (little ? k : unit - 1 - k);
      out += static_cast<char>((v >> shift) & 0xFF);
    }
  };
  for (char32_t cp : DecodeUtf8(text)) {
    if (!wide32 && cp > 0xFFFF) {
      // A code point beyond U+FFFF becomes a surrogate pair; e.g. U+1F600 minus 0x10000 is 0xF600,
      // whose top ten bits 0x3D give D83D and low ten bits 0x200 give DE00.
      put(0xD800 + ((cp - 0x10000) >> 10));
      put(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      put(cp);
    }
  }
  return out;
}

bool WideToUtf8(std::string_view bytes, TWideForm form, std::string& out, std::string& error, size_t firstByte) {
  const bool wide32 = form == TWideForm::Utf32LE || form == TWideForm::Utf32BE;
  const bool little = form == TWideForm::Utf16LE || form == TWideForm::Utf32LE;
  const size_t unit = wide32 ? 4 : 2;
  out.clear();
  error.clear();
  // Positions count from firstByte so that they match offsets in the whole file.
  const auto at = [firstByte](size_t pos) { return " at byte " + std::to_string(firstByte + pos); };
  if (bytes.size() % unit != 0) {
    error = "the file's " + std::to_string(bytes.size()) + " bytes are not a whole number of " +
            std::to_string(unit) + "-byte code units";
    return false;
  }
  const auto unitAt = [&](size_t pos) {
    char32_t v = 0;
    for (size_t k = 0; k < unit; ++k) {
      // The value is built high byte first, taking the unit's bytes from its far end when
      // little-endian.
      const auto b = static_cast<unsigned char>(bytes[pos + (little ? unit - 1 - k : k)]);
      v = (v << 8) | b;
    }
    return v;
  };
  out.reserve(bytes.size() / unit * (wide32 ? 2 : 1));
  for (size_t pos = 0; pos < bytes.size(); pos += unit) {
    char32_t cp = unitAt(pos);
    if (wide32) {
      if (cp > 0x10FFFF) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%lX", static_cast<unsigned long>(cp));
        error = "the code point " + std::string(hex) + " lies beyond U+10FFFF" + at(pos);
        return false;
      }
      if (cp >= 0xD800 && cp <= 0xDFFF) {
        error = "a surrogate code unit stands alone" + at(pos);
        return false;
      }
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      // A high surrogate followed by a low one makes one code point beyond U+FFFF.
      const bool high = cp <= 0xDBFF;
      // The following unit is read only when a whole one follows; otherwise 0 fails the
      // low-surrogate test.
      const char32_t next = high && pos + 2 < bytes.size() ? unitAt(pos + 2) : 0;
      if (!high || next < 0xDC00 || next > 0xDFFF) {
        error = "a lone surrogate" + at(pos);
        return false;
      }
      cp = 0x10000 + ((cp - 0xD800) << 10) + (next - 0xDC00);
      // Together with the loop's step of 2, this moves past both units of the pair.
      pos += 2;
    }
    AppendUtf8(out, cp);
  }
  return true;
}

}  // namespace voltaris
