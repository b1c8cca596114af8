// The program's settings file "Kelvane.ini": plain "[Section]" / "Key=Value" text.
// Found by one function for every reader (last files, the AI service's section);
// the program writes only its own keys and keeps every other byte as it was: the other
// lines, their line ends, the byte order mark and the Unicode form the file is saved in.
// A file that cannot be read as text is never written over.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/utf8.h"

namespace voltaris {

inline constexpr const char* kIniFileName = "Kelvane.ini";

// Where "Kelvane.ini" is: $VOLTARIS_INI when set; else beside the program when that
// folder holds the file or is writable; else $XDG_CONFIG_HOME/Voltaris/Kelvane.ini
// (default ~/.config). The file itself need not exist.
std::filesystem::path FindIniPath(const std::filesystem::path& programDir);

// An INI file held as its lines, so a write keeps comments, other sections and other
// keys untouched. Section and key names compare case-insensitively, as INI readers do.
class TIniFile {
 public:
  // Reads the file; a missing file reads as empty. A file that exists but cannot be read
  // as text (not a regular file, unreadable, larger than 64 MiB, UTF-16 or UTF-32 that is
  // not valid in its form, bytes that are not UTF-8) also reads as empty, and
  // Unreadable() says why: such a file is never saved over. No exception.
  static TIniFile Load(const std::filesystem::path& path);

  // Why the loaded file could not be read as text; empty when it was read or is missing.
  const std::string& Unreadable() const { return unreadable_; }

  // The value of Key in [Section], trimmed; `fallback` when either is missing.
  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& fallback = {}) const;
  bool HasKey(const std::string& section, const std::string& key) const;

  // Sets Key in [Section], adding the key (at the end of its section) or the section (at
  // the end of the file) when missing. A value that would not stay one line of UTF-8 text
  // (a line break, a NUL, bytes that are not UTF-8) throws std::invalid_argument and
  // changes nothing.
  void WriteString(const std::string& section, const std::string& key, const std::string& value);

  // Writes the file safely (temporary file + rename; the folder is created when missing)
  // in the form it was read in. A symbolic link is written through: its final target is
  // replaced, the link stays. Throws with a message naming the file when it cannot be
  // written, and without touching it when it was loaded unreadable.
  void Save(const std::filesystem::path& path) const;

  // The text as UTF-8, every line with its own line end.
  std::string Text() const;
  static TIniFile FromText(const std::string& text);

 private:
  struct Line {
    std::string text{};
    std::string end{};  // "\r\n", "\n", or empty for a last line without a line end
  };
  std::string LineEnd() const;

  std::vector<Line> lines_{};
  bool utf8Mark_ = false;              // the file starts with a UTF-8 byte order mark
  std::optional<TWideForm> wide_{};    // saved as UTF-16 or UTF-32 (with its mark)
  std::string unreadable_{};
};

}  // namespace voltaris
