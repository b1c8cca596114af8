/*
 * Tests TIniFile as a settings store that changes only the keys it writes: reads ignore the case
 * of section and key names and trim values, and writes replace a key in place or append it. In
 * every bad-file case shown, Load returns normally and Unreadable() gives a reason that names the
 * path; reads then fall back to their defaults. A later Save throws std::runtime_error with that
 * same reason and leaves both the file's bytes and its folder untouched. The byte-level tests use
 * the IniFiles fixture, which writes and reads raw bytes so that encodings, line ends and byte
 * order marks are compared exactly. FindIniPath is checked for its lookup order.
 */
#include "config/ini_file.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "documents/text_file.h"

namespace voltaris {
namespace {

namespace fs = std::filesystem;

// Parses text with CR LF line ends and a leading ';' comment line. The trailing space after the
// value on the ZaruVedh line is trimmed away, and a lookup in the wrong section does not find the
// key.
TEST(IniFile, ReadsSectionsAndKeysCaseInsensitivelyAndTrimmed) {
  const TIniFile ini = TIniFile::FromText(
      "; settings\r\n[LastFiles]\r\nZaruVedh = /a/b.hxchem \r\nPatPath=\r\n\r\n[Claude]\r\nProxyURL=http://x\r\n");
  EXPECT_EQ(ini.ReadString("lastfiles", "zaruvedh"), "/a/b.hxchem");
  // A key that is present with an empty value returns "" rather than the fallback, so presence and
  // emptiness are told apart.
  EXPECT_EQ(ini.ReadString("LastFiles", "PatPath", "fallback"), "");
  EXPECT_EQ(ini.ReadString("LastFiles", "ProxyURL", "none"), "none");  // key of another section
  EXPECT_EQ(ini.ReadString("Claude", "ProxyURL"), "http://x");
  EXPECT_FALSE(ini.HasKey("Claude", "APIKey"));
}

// Untouched lines, including the comment and the blank line, come back byte for byte from Text().
TEST(IniFile, WritingKeepsOtherSectionsKeysAndComments) {
  TIniFile ini = TIniFile::FromText("; mine\n[Claude]\nAPIKey=secret\n\n[LastFiles]\nPatPath=old\nOther=1\n");
  ini.WriteString("LastFiles", "PatPath", "new");
  ini.WriteString("LastFiles", "ZaruVedh", "/c.hxchem");
  ini.WriteString("Window", "Left", "5");
  // PatPath is replaced where it stood, and the new ZaruVedh goes after the section's last key
  // (Other=1). The new [Window] section is added at the end, after one blank line.
  EXPECT_EQ(ini.Text(),
            "; mine\n[Claude]\nAPIKey=secret\n\n[LastFiles]\nPatPath=new\nOther=1\nZaruVedh=/c.hxchem\n\n"
            "[Window]\nLeft=5\n");
}

// The folder name carries the pid, so parallel runs of the test binary do not share files.
TEST(IniFile, MissingOrUnreadableFileReadsEmptyAndSaveCreatesFolders) {
  const fs::path dir = fs::temp_directory_path() / ("voltaris_ini_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  EXPECT_EQ(TIniFile::Load(dir / "none.ini").ReadString("A", "B", "fb"), "fb");
  // A directory at the ini path cannot be read as a file, yet Load still yields an empty store
  // that returns the fallback.
  fs::create_directories(dir / "folder.ini");  // a folder where the file is expected
  EXPECT_EQ(TIniFile::Load(dir / "folder.ini").ReadString("A", "B", "fb"), "fb");

  TIniFile ini;
  ini.WriteString("LastFiles", "PatPath", "/p.hxpat");
  // The parent folder "sub" does not exist yet, so Save must create it before writing.
  ini.Save(dir / "sub" / "Kelvane.ini");
  EXPECT_EQ(TIniFile::Load(dir / "sub" / "Kelvane.ini").ReadString("LastFiles", "PatPath"), "/p.hxpat");
  fs::remove_all(dir);
}

// FindIniPath prefers VOLTARIS_INI. Without it, the file goes in the program folder when that
// folder exists. When the program folder is missing, it goes in XDG_CONFIG_HOME/Voltaris.
TEST(IniFile, FoundThroughTheEnvironmentBesideTheProgramOrInTheUserConfig) {
  const fs::path dir = fs::temp_directory_path() / ("voltaris_inipath_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "prog");
  const char* oldIni = std::getenv("VOLTARIS_INI");
  // The value is copied, because a later setenv or unsetenv may invalidate the pointer that getenv
  // returned.
  const std::string saved = oldIni ? oldIni : "";

  ::setenv("VOLTARIS_INI", (dir / "x.ini").c_str(), 1);
  EXPECT_EQ(FindIniPath(dir / "prog"), dir / "x.ini");
  ::unsetenv("VOLTARIS_INI");
  EXPECT_EQ(FindIniPath(dir / "prog"), dir / "prog" / "Kelvane.ini");  // writable program folder
  ::setenv("XDG_CONFIG_HOME", (dir / "cfg").c_str(), 1);
  EXPECT_EQ(FindIniPath(dir / "missing-prog"), dir / "cfg" / "Voltaris" / "Kelvane.ini");

  ::unsetenv("XDG_CONFIG_HOME");
  if (oldIni) ::setenv("VOLTARIS_INI", saved.c_str(), 1);
  fs::remove_all(dir);
}

// ---- Files the program does not own byte for byte ----

// A scratch folder of one test.
class IniFiles : public ::testing::Test {
 protected:
  // The folder name adds the test's name to the pid, so each TEST_F gets its own folder, and
  // TearDown removes it.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("voltaris_ini_bytes_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Binary streams keep CR, NUL and encoding bytes exactly as given, with no conversion.
  static void Write(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
  }
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The last files as the shut-down writes them.
  static void StoreLastFiles(TIniFile& ini) {
    ini.WriteString("LastFiles", "ZaruVedh", "/c/\u00E7ell.hxchem");
    ini.WriteString("LastFiles", "PatPath", "/p.hxpat");
  }

  fs::path dir_;
};

// UTF-16 code units of ASCII text.
std::string Utf16(const std::string& ascii, bool little) {
  std::string out;
  // Each ASCII char becomes one 16-bit unit with a zero high byte; little puts the char byte
  // first.
  for (char c : ascii) {
    out += little ? c : '\0';
    out += little ? '\0' : c;
  }
  return out;
}

// For each bad encoding, the file must survive a load, a write and a refused save, and its bytes
// must stay unchanged.
TEST_F(IniFiles, AFileThatIsNotTextIsNeverSavedOverAndSaysWhy) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* why;  // part of the reason given
  };
  const std::string settings = "[Claude]\r\nAPIKey=sk-keep-me\r\n";
  // Byte offsets are zero-based. The first case's bad byte sits at 34: 8 for the bracketed name, 1
  // newline, 17 for the APIKey line, 1 newline, 6 for "Owner=", 1 more char. The surrogate case is
  // at 18: a 2-byte BOM plus 16 bytes of UTF-16 for an 8-char name. That unit reads as 0xD800, a
  // high surrogate followed by CR instead of a low one. The UTF-32 unit reads as 0x00110000, one
  // past U+10FFFF.
  const Case cases[] = {
      {"Latin-1 bytes", "[Claude]\nAPIKey=sk-keep-me\nOwner=M\xFCller\n", "is not UTF-8 text: the byte at 34"},
      {"invalid UTF-8", "[Claude]\nAPIKey=sk-keep-me\n\xC3(\n", "is not UTF-8 text"},
      {"UTF-16 with an odd byte count", "\xFF\xFE" + Utf16(settings, true) + "x", "not valid UTF-16"},
      {"UTF-16 with a lone surrogate", "\xFF\xFE" + Utf16("[Claude]", true) + std::string("\x00\xD8", 2) + Utf16("\r\n", true),
       "a lone surrogate at byte 18"},
      {"UTF-32 beyond U+10FFFF", std::string("\xFF\xFE\0\0", 4) + std::string("\x00\x00\x11\x00", 4), "beyond U+10FFFF"},
  };
  for (const Case& c : cases) {
    const fs::path path = dir_ / "Kelvane.ini";
    Write(path, c.bytes);
    TIniFile ini = TIniFile::Load(path);
    // The reason must also contain the path, so the message points the user at the file.
    EXPECT_NE(ini.Unreadable().find(c.why), std::string::npos) << c.name << ": " << ini.Unreadable();
    EXPECT_NE(ini.Unreadable().find(path.string()), std::string::npos) << c.name;
    EXPECT_EQ(ini.ReadString("Claude", "APIKey", "none"), "none") << c.name;
    StoreLastFiles(ini);
    try {
      ini.Save(path);
      ADD_FAILURE() << c.name << ": saved over";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << c.name << ": " << e.what();
    }
    // Besides unchanged bytes, the folder may hold only the original file; a temp file left by a
    // failed save would count as a second entry.
    EXPECT_EQ(Read(path), c.bytes) << c.name;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1) << c.name << ": a file was left";
  }
}

TEST_F(IniFiles, AFileLargerThanTheReaderTakesIsLeftAsItWas) {
  const fs::path path = dir_ / "Kelvane.ini";
  const std::string head = "[Claude]\nAPIKey=sk-keep-me\n";
  Write(path, head);
  // The limit is exceeded by one byte, the smallest size that should be refused.
  fs::resize_file(path, kMaxTextFileBytes + 1);  // sparse: the rest reads as NUL bytes
  TIniFile ini = TIniFile::Load(path);
  // The head is valid text, so the refusal can only come from the size check.
  EXPECT_NE(ini.Unreadable().find("larger than 64 MiB"), std::string::npos) << ini.Unreadable();
  StoreLastFiles(ini);
  EXPECT_THROW(ini.Save(path), std::runtime_error);
  EXPECT_EQ(fs::file_size(path), kMaxTextFileBytes + 1);
  std::ifstream in(path, std::ios::binary);
  std::string start(head.size(), '\0');
  in.read(start.data(), static_cast<std::streamsize>(start.size()));
  EXPECT_EQ(start, head);
}

// After a save, only the written keys change; the BOM, line-end style, trailing whitespace and
// encoding are all kept.
TEST_F(IniFiles, OwnKeysAreWrittenAndEveryOtherByteStays) {
  struct Case {
    const char* name;
    std::string before, after;
  };
  // In the CR LF case, the last line had no line end, so one CR LF is added to it before the blank
  // line and the new section. The appended keys follow the order of the WriteString calls. In the
  // UTF-16 cases the output is re-encoded in the file's own byte order, so ç becomes one unit, E7
  // 00 little endian or 00 E7 big endian.
  const Case cases[] = {
      {"line feeds",
       "; mine\n[LastFiles]\nPatPath=old\n[Claude]\nAPIKey=sk\n",
       "; mine\n[LastFiles]\nPatPath=/p.hxpat\nZaruVedh=/c/\u00E7ell.hxchem\n[Claude]\nAPIKey=sk\n"},
      {"CR LF, a byte order mark and no line end at the end",
       "\xEF\xBB\xBF[Claude]\r\nAPIKey=sk \t\r\n; \u00FC note",
       "\xEF\xBB\xBF[Claude]\r\nAPIKey=sk \t\r\n; \u00FC note\r\n\r\n[LastFiles]\r\nZaruVedh=/c/\u00E7ell.hxchem\r\n"
       "PatPath=/p.hxpat\r\n"},
      {"UTF-16 little endian",
       "\xFF\xFE" + Utf16("[Claude]\r\nAPIKey=sk\r\n", true),
       "\xFF\xFE" + Utf16("[Claude]\r\nAPIKey=sk\r\n\r\n[LastFiles]\r\nZaruVedh=/c/", true) + std::string("\xE7\0", 2) +
           Utf16("ell.hxchem\r\nPatPath=/p.hxpat\r\n", true)},
      {"UTF-16 big endian",
       "\xFE\xFF" + Utf16("[LastFiles]\nZaruVedh=x\n", false),
       "\xFE\xFF" + Utf16("[LastFiles]\nZaruVedh=/c/", false) + std::string("\0\xE7", 2) +
           Utf16("ell.hxchem\nPatPath=/p.hxpat\n", false)},
  };
  for (const Case& c : cases) {
    const fs::path path = dir_ / "Kelvane.ini";
    Write(path, c.before);
    TIniFile ini = TIniFile::Load(path);
    EXPECT_EQ(ini.Unreadable(), "") << c.name;
    StoreLastFiles(ini);
    ini.Save(path);
    EXPECT_EQ(Read(path), c.after) << c.name;
    EXPECT_EQ(TIniFile::Load(path).ReadString("LastFiles", "ZaruVedh"), "/c/\u00E7ell.hxchem") << c.name;
  }
}

// The chain here is Kelvane.ini, then hop.ini, then real/settings.ini. Saving must write the final
// target and keep both links as links, not replace them with regular files.
TEST_F(IniFiles, ASymbolicLinkIsWrittenThroughAndStaysALink) {
  fs::create_directories(dir_ / "real");
  Write(dir_ / "real" / "settings.ini", "[Claude]\nAPIKey=sk\n");
  fs::create_symlink("real/settings.ini", dir_ / "hop.ini");  // relative, taken from the link's folder
  fs::create_symlink(dir_ / "hop.ini", dir_ / "Kelvane.ini");
  fs::create_symlink("real/later.ini", dir_ / "dangling.ini");
  fs::create_symlink("loop2.ini", dir_ / "loop1.ini");
  fs::create_symlink("loop1.ini", dir_ / "loop2.ini");

  TIniFile ini = TIniFile::Load(dir_ / "Kelvane.ini");
  EXPECT_EQ(ini.ReadString("Claude", "APIKey"), "sk");
  StoreLastFiles(ini);
  ini.Save(dir_ / "Kelvane.ini");
  EXPECT_TRUE(fs::is_symlink(dir_ / "Kelvane.ini"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "hop.ini"));
  // Only the target file gets the new section; the links still point where they did.
  EXPECT_EQ(Read(dir_ / "real" / "settings.ini"),
            "[Claude]\nAPIKey=sk\n\n[LastFiles]\nZaruVedh=/c/\u00E7ell.hxchem\nPatPath=/p.hxpat\n");

  // A link to a file not made yet: the file is made where the link points.
  TIniFile fresh = TIniFile::Load(dir_ / "dangling.ini");
  StoreLastFiles(fresh);
  fresh.Save(dir_ / "dangling.ini");
  EXPECT_TRUE(fs::is_symlink(dir_ / "dangling.ini"));
  EXPECT_EQ(TIniFile::Load(dir_ / "real" / "later.ini").ReadString("LastFiles", "PatPath"), "/p.hxpat");

  // Links that lead round in a circle are left alone, with a message.
  TIniFile looped = TIniFile::Load(dir_ / "loop1.ini");
  StoreLastFiles(looped);
  try {
    // loop1 and loop2 point at each other, so resolving them never reaches a file; Save throws and
    // the link is left unchanged.
    looped.Save(dir_ / "loop1.ini");
    ADD_FAILURE() << "saved through a circle of links";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("circle"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(fs::is_symlink(dir_ / "loop1.ini"));
  EXPECT_EQ(fs::read_symlink(dir_ / "loop1.ini"), "loop2.ini");
}

// Values that could add lines or carry bytes that are not UTF-8 must be refused before they change
// the text.
TEST_F(IniFiles, AValueThatWouldBreakTheLinesIsRefused) {
  TIniFile ini = TIniFile::FromText("[LastFiles]\nPatPath=old\n");
  for (const std::string& value : {std::string("/x\n[Claude]\nProxyURL=http://elsewhere"), std::string("/x\ry"),
                                  std::string("/x\0y", 4), std::string("/M\xFCller.hxpat")}) {
    // The first value, if written, would add a new section line that changes another section's
    // proxy. Every refused value leaves Text() exactly as before.
    EXPECT_THROW(ini.WriteString("LastFiles", "PatPath", value), std::invalid_argument) << value;
    EXPECT_EQ(ini.Text(), "[LastFiles]\nPatPath=old\n");
  }
}

// Root reads any file, so a file its owner may write but not read is tried in a child
// process that runs as the user nobody (the test's own user when not root).
TEST_F(IniFiles, AWriteOnlyFileIsLeftAsItWas) {
  const fs::path path = dir_ / "Kelvane.ini";
  const std::string bytes = "[Claude]\nAPIKey=sk-keep-me\n";
  Write(path, bytes);
  // Used as both the user and group id of the child once it drops root.
  constexpr uid_t kNobody = 65534;
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(dir_.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
  }
  // 0200 lets the owner write but not read, so Load fails on reading while a save could still
  // succeed.
  ASSERT_EQ(::chmod(path.c_str(), 0200), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // Child process: it reports its result only through its exit code, and _exit skips the atexit
  // handlers and stream flushes inherited from the test process.
  if (pid == 0) {
    // The supplementary groups are dropped before setgid and setuid, because setuid removes the
    // right to change groups.
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
      ::_exit(3);
    TIniFile ini = TIniFile::Load(path);
    // Load must report the failed read instead of treating the file as missing and empty.
    if (ini.Unreadable().find("Permission denied") == std::string::npos) ::_exit(4);
    StoreLastFiles(ini);
    try {
      ini.Save(path);
    } catch (const std::runtime_error&) {
      ::_exit(0);
    }
    ::_exit(5);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  // Exit code 3 means privileges could not be dropped, so the check cannot run as intended.
  if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "cannot run as the user nobody";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "4: read or not refused, 5: saved over";
  ::chmod(path.c_str(), 0600);
  EXPECT_EQ(Read(path), bytes);
}

}  // namespace
}  // namespace voltaris
