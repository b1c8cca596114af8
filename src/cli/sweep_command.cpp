// voltaris-cli sweep: every combination of the varied controls and pattern pages run on
// worker threads, one row each in a CSV table.
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "batch/sweep.h"
#include "cli_commands.h"
#include "cli_options.h"
#include "documents/text_file.h"

namespace voltaris::cli {

namespace {

// Every comma splits, and empty items are kept: "a,,b" gives "a", "" and "b", and "" gives a
// single empty item.
std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> items;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    items.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return items;
}

}  // namespace

int SweepCommand(int argc, char** argv) {
  TSweepPlan plan;
  // hardware_concurrency may report 0, so the default job count is at least 1.
  plan.jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  std::string outFile;
  bool quiet = false;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--out" || arg == "--vary" || arg == "--pages" || arg == "--page" || arg == "--set" || arg == "--jobs" ||
        arg == "--shard" || arg == "--chem") {
      if (i + 1 >= argc) return UsageError("sweep", arg + " needs a value");
      const std::string value = argv[++i];
      if (arg == "--out") {
        outFile = value;
      } else if (arg == "--chem") {
        plan.chemistry = value;
      } else if (arg == "--vary") {
        std::pair<std::string, std::string> vary;
        // "Icc=" is refused here, but "Icc=1," still passes with an empty last item.
        if (!SplitAssignment(value, vary) || vary.second.empty())
          return UsageError("sweep", "--vary expects CONTROL=v1,v2,..., got '" + value + "'");
        // Each --vary adds one axis, and the sweep runs every combination of the axes' values.
        plan.axes.push_back({vary.first, SplitList(vary.second)});
      } else if (arg == "--pages") {
        if (value.empty()) return UsageError("sweep", "--pages expects P1,P2,...");
        plan.pages = SplitList(value);
      } else if (arg == "--page") {  // one page, as run and optimize take it
        if (value.empty()) return UsageError("sweep", "--page expects a pattern page");
        plan.page = value;
      } else if (arg == "--set") {
        std::pair<std::string, std::string> set;
        if (!SplitAssignment(value, set)) return UsageError("sweep", "--set expects CONTROL=VALUE, got '" + value + "'");
        plan.fixed.push_back(std::move(set));
      } else if (arg == "--jobs") {
        if (!ParseCount(value, plan.jobs) || plan.jobs < 1)
          return UsageError("sweep", "--jobs expects a whole number of at least 1, got '" + value + "'");
      } else {
        // "2/4" gives shard index 2 of 4; "4/4" fails because K must be below N, and "/4" fails
        // because ParseCount refuses empty text.
        const size_t slash = value.find('/');
        if (slash == std::string::npos || !ParseCount(std::string_view(value).substr(0, slash), plan.shardIndex) ||
            !ParseCount(std::string_view(value).substr(slash + 1), plan.shardCount) || plan.shardCount < 1 ||
            plan.shardIndex < 0 || plan.shardIndex >= plan.shardCount)
          return UsageError("sweep", "--shard expects K/N with 0 <= K < N, got '" + value + "'");
      }
    } else if (arg == "--quiet") {
      quiet = true;
    } else if (arg.rfind("--", 0) == 0) {
      return UsageError("sweep", "unknown option " + arg);
    } else if (plan.sessionFile.empty()) {
      plan.sessionFile = arg;
    } else {
      return UsageError("sweep", "more than one session file: " + arg);
    }
  }
  // The CSV path is required and, unlike the session file, is used as typed.
  if (outFile.empty()) return UsageError("sweep", "--out table.csv is required");
  // A session named on the command line is relative to the current folder.
  if (!plan.sessionFile.empty()) plan.sessionFile = std::filesystem::absolute(plan.sessionFile).string();
  plan.chemistry = ChemistryArgument(plan.chemistry);

  try {
    // The plan is checked before any run starts, so a usage problem exits with 2 without running
    // anything.
    CheckSweep(plan);
    std::vector<TSweepRow> rows;
    {
      // The progress line gets its own block so its closing newline comes before the table is
      // written or an error is printed.
      ProgressLine line(quiet);
      rows = RunSweep(plan, [&](size_t done, size_t total) {
        line.Show("sweep: " + std::to_string(done) + " / " + std::to_string(total) + " runs");
      });
    }
    // The table is written only after all rows are back; if the sweep throws, no file is written.
    WriteFileReplacing(outFile, SweepTableCsv(plan, rows));
  } catch (const TBatchUsageError& e) {
    return UsageError("sweep", e.what());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace voltaris::cli
