/*
 * Shared argument helpers for the subcommands: a usage error prints every usage text and returns
 * 2, CONTROL=VALUE and whole-number parsing turn down partial input, and ProgressLine redraws one
 * stderr line in place and ends it with a newline on destruction if anything was drawn.
 */
#include "cli_options.h"

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <filesystem>

#include "batch/batch_run.h"

namespace voltaris::cli {

int UsageError(std::string_view command, std::string_view problem) {
  std::fprintf(stderr, "voltaris-cli %.*s: %.*s\n%s%s%s", static_cast<int>(command.size()), command.data(),
               static_cast<int>(problem.size()), problem.data(), kScriptUsage, kRunUsage, kSweepUsage);
  std::fputs(kOptimizeUsage, stderr);
  return 2;
}

bool SplitAssignment(std::string_view text, std::pair<std::string, std::string>& out) {
  const size_t eq = text.find('=');
  // A leading "=" leaves no control name, so "=5" fails, while "a=" gives "a" with an empty value.
  if (eq == std::string_view::npos || eq == 0) return false;
  out = {std::string(text.substr(0, eq)), std::string(text.substr(eq + 1))};
  return true;
}

std::string ChemistryArgument(const std::string& value) {
  if (value.empty() || !ChemistryIsFile(value)) return value;
  return std::filesystem::absolute(value).string();
}

bool ParseCount(std::string_view text, int& out) {
  const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return !text.empty() && ec == std::errc() && p == text.data() + text.size();
}

ProgressLine::ProgressLine(bool quiet) : on_(!quiet && ::isatty(STDERR_FILENO) == 1) {}

ProgressLine::~ProgressLine() {
  if (shown_) std::fputs("\n", stderr);
}

void ProgressLine::Show(const std::string& text) {
  if (!on_) return;
  // "\r" returns to the start of the line and "\x1b[K" clears whatever a longer earlier text left
  // behind.
  std::fprintf(stderr, "\r%s\x1b[K", text.c_str());
  std::fflush(stderr);
  shown_ = true;
}

}  // namespace voltaris::cli
