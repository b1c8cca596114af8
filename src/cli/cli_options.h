// Pieces the subcommands share: the usage texts, CONTROL=VALUE arguments and the progress
// line on stderr.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace voltaris::cli {

inline constexpr const char* kScriptUsage = "usage: voltaris-cli --script FILE\n";
inline constexpr const char* kRunUsage =
    "       voltaris-cli run [SESSION.hxsim] [--page PAGE] [--chem FILE|NAME] [--set CONTROL=VALUE]... --out DIR\n"
    "                        [--pdf] [--quiet]\n";
inline constexpr const char* kSweepUsage =
    "       voltaris-cli sweep [SESSION.hxsim] --vary CONTROL=v1,v2,... [--vary ...] [--page PAGE | --pages P1,P2,...]\n"
    "                          [--chem FILE|NAME] [--set CONTROL=VALUE]... [--jobs N] [--shard K/N] --out table.csv\n"
    "                          [--quiet]\n";
inline constexpr const char* kOptimizeUsage =
    "       voltaris-cli optimize [SESSION.hxsim] [--page PAGE] [--chem FILE|NAME] [--set CONTROL=VALUE]...\n"
    "                             --param CONTROL=LOW:HIGH [--param ...] --minimize FIGURE | --maximize FIGURE\n"
    "                             [--constraint \"FIGURE<=VALUE\"]... [--constraint \"FIGURE>=VALUE\"]...\n"
    "                             [--budget N] [--jobs N] [--seed S] [--algorithm GLOBAL[+LOCAL]] --out DIR\n"
    "                             [--pdf] [--quiet]\n";

// Prints "voltaris-cli <command>: <problem>" and the usage text on stderr; returns 2.
int UsageError(std::string_view command, std::string_view problem);

// Splits "CONTROL=VALUE" at its first "="; false when there is none or no control name.
bool SplitAssignment(std::string_view text, std::pair<std::string, std::string>& out);

// A --chem value as the batch run takes it: a chemistry file's path made absolute (it is
// relative to the current folder), a library name as it is.
std::string ChemistryArgument(const std::string& value);

// A whole number of the whole text; false for anything else.
bool ParseCount(std::string_view text, int& out);

// A one-line progress display on stderr, shown only when stderr is a terminal.
class ProgressLine {
 public:
  explicit ProgressLine(bool quiet);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  void Show(const std::string& text);

 private:
  bool on_;
  bool shown_ = false;
};

}  // namespace voltaris::cli
