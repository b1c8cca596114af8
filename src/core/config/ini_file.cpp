/*
 * Reads and writes the settings INI file, kept as a list of lines that each carry their own line
 * end, so a save changes only the lines that were written. Load finds the encoding from a byte
 * order mark or checks the file as UTF-8, and Save writes back the same encoding and mark. A file
 * that could not be read or decoded keeps its reason in unreadable_, and Save then refuses to
 * overwrite it. Section and key names match regardless of ASCII case.
 */
#include "config/ini_file.h"

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "documents/text_file.h"

namespace voltaris {

namespace fs = std::filesystem;

namespace {

// Strips spaces, tabs and carriage returns at both ends.
std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return std::string(s.substr(b, e - b));
}

// Only ASCII letters fold case; any other bytes must be equal.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// "[Name]" → Name; anything else → empty with false.
bool SectionOf(const std::string& line, std::string& name) {
  const std::string t = Trim(line);
  if (t.size() < 2 || t.front() != '[' || t.back() != ']') return false;
  name = Trim(std::string_view(t).substr(1, t.size() - 2));
  return true;
}

// "Key=Value" → key and value (trimmed); comments and other lines give false.
bool KeyOf(const std::string& line, std::string& key, std::string& value) {
  const std::string t = Trim(line);
  if (t.empty() || t[0] == ';' || t[0] == '#') return false;
  const size_t eq = t.find('=');
  if (eq == std::string::npos) return false;
  // Only the first '=' splits, so "a = b=c" gives key "a" and value "b=c".
  key = Trim(std::string_view(t).substr(0, eq));
  value = Trim(std::string_view(t).substr(eq + 1));
  return !key.empty();
}

bool FolderWritable(const fs::path& dir) {
  std::error_code ec;
  return fs::is_directory(dir, ec) && ::access(dir.c_str(), W_OK) == 0;
}

}  // namespace

fs::path FindIniPath(const fs::path& programDir) {
  // The order is the VOLTARIS_INI variable, then a file beside the program when it exists or that
  // folder is writable, then a Voltaris folder under XDG_CONFIG_HOME, ~/.config or the temporary
  // folder.
  if (const char* env = std::getenv("VOLTARIS_INI"); env != nullptr && *env != '\0') return fs::path(env);
  const fs::path beside = programDir / kIniFileName;
  std::error_code ec;
  if (fs::exists(beside, ec) || FolderWritable(programDir)) return beside;
  fs::path config;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg != '\0') {
    config = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    config = fs::path(home) / ".config";
  } else {
    config = fs::temp_directory_path();
  }
  return config / "Voltaris" / kIniFileName;
}

TIniFile TIniFile::FromText(const std::string& text) {
  TIniFile ini;
  size_t start = 0;
  while (start < text.size()) {
    const size_t nl = text.find('\n', start);
    Line line;
    if (nl == std::string::npos) {
      line.text = text.substr(start);
      start = text.size();
    } else {
      // A CR LF end is kept as it was so that Text() gives back the same bytes; a last line
      // without a break keeps an empty end, and text ending in a break adds no empty line after
      // it.
      const bool crlf = nl > start && text[nl - 1] == '\r';
      line.text = text.substr(start, nl - start - (crlf ? 1 : 0));
      line.end = crlf ? "\r\n" : "\n";
      start = nl + 1;
    }
    ini.lines_.push_back(std::move(line));
  }
  return ini;
}

TIniFile TIniFile::Load(const fs::path& path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return {};  // missing (or a link to nothing): empty, written when saved
  const std::string name = path.string();
  std::string bytes;
  try {
    bytes = ReadFileBytes(name);
  } catch (const std::exception& e) {
    TIniFile ini;
    ini.unreadable_ = e.what();
    return ini;
  }
  const auto refuse = [&](const std::string& why) {
    TIniFile ini;
    ini.unreadable_ = "The settings file \"" + name + "\" " + why;
    return ini;
  };
  TWideForm form{};
  if (const size_t mark = WideFormOfMark(bytes, form); mark != 0) {
    std::string text, error;
    const std::string formName = WideFormName(form);
    if (!WideToUtf8(std::string_view(bytes).substr(mark), form, text, error, mark))
      return refuse("is saved as " + formName + " text but is not valid " + formName + ": " + error);
    TIniFile ini = FromText(text);
    ini.wide_ = form;
    return ini;
  }
  const bool utf8Mark = bytes.starts_with("\xEF\xBB\xBF");
  const std::string_view text = std::string_view(bytes).substr(utf8Mark ? 3 : 0);
  // The reported offset includes the UTF-8 mark, so it is the byte's place in the file.
  if (const size_t bad = FirstInvalidUtf8(text); bad != std::string_view::npos)
    return refuse("is not UTF-8 text: the byte at " + std::to_string(bad + (utf8Mark ? 3 : 0)) +
                  " starts no UTF-8 character (Latin-1 or another code page?)");
  TIniFile ini = FromText(std::string(text));
  ini.utf8Mark_ = utf8Mark;
  return ini;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& fallback) const {
  // Keys before the first header belong to no section; a later section of the same name is
  // searched again, and the first matching key wins.
  bool inSection = false;
  std::string name, k, v;
  for (const Line& line : lines_) {
    if (SectionOf(line.text, name)) {
      inSection = SameName(name, section);
    } else if (inSection && KeyOf(line.text, k, v) && SameName(k, key)) {
      return v;
    }
  }
  return fallback;
}

bool TIniFile::HasKey(const std::string& section, const std::string& key) const {
  const std::string marker = "\x01missing\x01";
  return ReadString(section, key, marker) != marker;
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  // A line break in a value would start lines of its own (a section, a key of the
  // service's) when the file is read again.
  if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
    throw std::invalid_argument("The value of " + key + " holds a line break and cannot be kept in the settings file");
  if (!IsValidUtf8(value))
    throw std::invalid_argument("The value of " + key + " is not UTF-8 text and cannot be kept in the settings file");
  bool inSection = false;
  size_t sectionEnd = std::string::npos;  // index after the last non-blank line of the section
  std::string name, k, v;
  // Only the first section of that name is searched, since the loop stops at the next header once
  // inside it. sectionEnd skips trailing blank lines, so for "[A]", "x=1", "", "[B]" a new key of
  // A is inserted at index 2, before the blank line.
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (SectionOf(lines_[i].text, name)) {
      if (inSection) break;
      inSection = SameName(name, section);
      if (inSection) sectionEnd = i + 1;
      continue;
    }
    if (!inSection) continue;
    if (KeyOf(lines_[i].text, k, v) && SameName(k, key)) {
      // The key keeps the file's spelling and the line keeps its end, while leading blanks and the
      // old value are replaced.
      lines_[i].text = k + "=" + value;
      return;
    }
    if (!Trim(lines_[i].text).empty()) sectionEnd = i + 1;
  }
  const std::string end = LineEnd();
  // A line added after the file's last line gives that line the end it lacked.
  const auto insertAt = [&](size_t at, std::string text) {
    if (at > 0 && lines_[at - 1].end.empty()) lines_[at - 1].end = end;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), Line{std::move(text), end});
  };
  if (sectionEnd != std::string::npos) {
    insertAt(sectionEnd, key + "=" + value);
    return;
  }
  // A missing section is appended after one blank line, unless the file is empty or already ends
  // with a blank line.
  if (!lines_.empty() && !Trim(lines_.back().text).empty()) insertAt(lines_.size(), "");
  insertAt(lines_.size(), "[" + section + "]");
  insertAt(lines_.size(), key + "=" + value);
}

std::string TIniFile::LineEnd() const {
  // New lines take the first line end found, so a CR LF file stays CR LF; a file with no line ends
  // gets "\n".
  for (const Line& line : lines_)
    if (!line.end.empty()) return line.end;
  return "\n";
}

std::string TIniFile::Text() const {
  std::string out;
  for (const Line& line : lines_) {
    out += line.text;
    out += line.end;
  }
  return out;
}

namespace {

// The file a write to `path` must replace: the final target of a chain of symbolic links
// (relative links are taken from the link's folder), so the links themselves stay.
fs::path WriteTarget(const fs::path& path) {
  fs::path p = path;
  // At most 40 links are followed, and a longer chain is treated as a loop.
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(p, ec))) return p;
    const fs::path to = fs::read_symlink(p, ec);
    if (ec) throw std::runtime_error("Cannot write \"" + path.string() + "\": its link cannot be read: " + ec.message());
    p = to.is_absolute() ? to : p.parent_path() / to;
  }
  throw std::runtime_error("Cannot write \"" + path.string() + "\": its symbolic links lead round in a circle");
}

}  // namespace

void TIniFile::Save(const fs::path& path) const {
  // An unreadable or undecodable file is never overwritten.
  if (!unreadable_.empty()) throw std::runtime_error(unreadable_ + "; it is left as it was");
  const fs::path target = WriteTarget(path);
  const std::string text = Text();
  std::string bytes;
  if (wide_) {
    bytes = std::string(WideFormMark(*wide_)) + Utf8ToWide(text, *wide_);
  } else {
    bytes = utf8Mark_ ? "\xEF\xBB\xBF" + text : text;
  }
  try {
    WriteFileReplacing(target.string(), bytes);
  } catch (const std::filesystem::filesystem_error& e) {
    // The message names the path as given, not the target the links lead to.
    throw std::runtime_error("Cannot write \"" + path.string() + "\": " + e.code().message());
  }
}

}  // namespace voltaris
