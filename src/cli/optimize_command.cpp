// voltaris-cli optimize: the protocol entries within bounds that make one figure of the
// run smallest (or largest) while others keep their limits, found with NLopt over batch
// runs; the history of the runs, the best protocol as a session and its run's files.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "batch/optimizer.h"
#include "cli_commands.h"
#include "cli_options.h"
#include "documents/text_file.h"
#include "workspace/hx_facade.h"

namespace voltaris::cli {

namespace {

// The whole text must convert to a finite number: "1.5x" stops early, and "inf", "nan" or an
// overflowing "1e999" are not finite, so all of them fail.
bool ParseNumber(const std::string& text, double& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size() && std::isfinite(out);
}

// "CONTROL=LOW:HIGH"
bool ParseParam(const std::string& text, TOptParam& out) {
  std::pair<std::string, std::string> set;
  if (!SplitAssignment(text, set)) return false;
  // The value is split at its first colon, so "Icc=1:3" gives lo 1 and hi 3; whether LOW lies
  // below HIGH is not checked here.
  const size_t colon = set.second.find(':');
  if (colon == std::string::npos) return false;
  out.control = set.first;
  return ParseNumber(set.second.substr(0, colon), out.lo) && ParseNumber(set.second.substr(colon + 1), out.hi);
}

// "FIGURE<=VALUE" or "FIGURE>=VALUE" (blanks around the parts allowed).
bool ParseConstraint(const std::string& text, TOptConstraint& out) {
  // "<=" is looked for first and atMost is set before the ">=" fallback, so "ah >= 2" ends with
  // atMost false, figure "ah" and value 2.
  size_t at = text.find("<=");
  out.atMost = at != std::string::npos;
  if (at == std::string::npos) at = text.find(">=");
  if (at == std::string::npos) return false;
  auto trim = [](std::string s) {
    const size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
  };
  out.figure = trim(text.substr(0, at));
  // The value starts at at + 2, past the two-character operator.
  return !out.figure.empty() && ParseNumber(trim(text.substr(at + 2)), out.value);
}

std::string ShellWord(const std::string& w) {
  // A non-empty word with none of these shell characters is printed bare; anything else is put in
  // single quotes, each quote in it becoming '\'' so that "it's" turns into 'it'\''s'.
  if (!w.empty() && w.find_first_of(" \t\"'\\$`<>|&;()*?") == std::string::npos) return w;
  std::string out = "'";
  for (char c : w) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

Json FiguresJson(const TOptRun& run) {
  Json figures = Json::object();
  // Values and names are read at the same index; a NaN figure becomes JSON null because JSON has
  // no NaN.
  const std::vector<double> values = RunFigureValues(run.figures);
  for (size_t i = 0; i < values.size(); ++i)
    figures[RunFigureNames()[i]] = std::isnan(values[i]) ? Json(nullptr) : Json(values[i]);
  return figures;
}

}  // namespace

int OptimizeCommand(int argc, char** argv) {
  TOptProblem problem;
  // hardware_concurrency may report 0, so the default job count is at least 1.
  problem.jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  std::string outDir;
  bool quiet = false;
  bool pdf = false;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    // Each option in this list takes the next argument as its value, which is why i is advanced
    // once more.
    if (arg == "--out" || arg == "--page" || arg == "--chem" || arg == "--set" || arg == "--param" ||
        arg == "--minimize" || arg == "--maximize" || arg == "--constraint" || arg == "--budget" || arg == "--jobs" ||
        arg == "--seed" || arg == "--algorithm") {
      if (i + 1 >= argc) return UsageError("optimize", arg + " needs a value");
      const std::string value = argv[++i];
      if (arg == "--out") {
        outDir = value;
      } else if (arg == "--page") {
        problem.base.page = value;
      } else if (arg == "--chem") {
        problem.base.chemistry = value;
      } else if (arg == "--set") {
        std::pair<std::string, std::string> set;
        if (!SplitAssignment(value, set)) return UsageError("optimize", "--set expects CONTROL=VALUE, got '" + value + "'");
        problem.base.overrides.push_back(std::move(set));
      } else if (arg == "--param") {
        TOptParam prm;
        if (!ParseParam(value, prm)) return UsageError("optimize", "--param expects CONTROL=LOW:HIGH, got '" + value + "'");
        problem.params.push_back(prm);
      } else if (arg == "--minimize" || arg == "--maximize") {
        // A second objective is refused even when it names the same figure or sense.
        if (!problem.objective.empty()) return UsageError("optimize", "one --minimize or --maximize only");
        problem.objective = value;
        problem.maximize = arg == "--maximize";
      } else if (arg == "--constraint") {
        TOptConstraint c;
        if (!ParseConstraint(value, c))
          return UsageError("optimize", "--constraint expects \"FIGURE<=VALUE\" or \"FIGURE>=VALUE\", got '" + value + "'");
        problem.constraints.push_back(c);
      } else if (arg == "--budget") {
        if (!ParseCount(value, problem.budget) || problem.budget < 1)
          return UsageError("optimize", "--budget expects a whole number of at least 1, got '" + value + "'");
      } else if (arg == "--jobs") {
        if (!ParseCount(value, problem.jobs) || problem.jobs < 1)
          return UsageError("optimize", "--jobs expects a whole number of at least 1, got '" + value + "'");
      } else if (arg == "--seed") {
        char* end = nullptr;
        // strtoull would wrap a negative number round to a large value, so a leading "-" is
        // refused, as are empty text and trailing characters.
        problem.seed = std::strtoull(value.c_str(), &end, 10);
        if (value.empty() || value[0] == '-' || end != value.c_str() + value.size())
          return UsageError("optimize", "--seed expects a whole number of at least 0, got '" + value + "'");
      } else {
        // The one option left in the list is --algorithm.
        problem.algorithm = value;
      }
    } else if (arg == "--quiet") {
      quiet = true;
    } else if (arg == "--pdf") {
      pdf = true;
    } else if (arg.rfind("--", 0) == 0) {
      return UsageError("optimize", "unknown option " + arg);
    } else if (problem.base.sessionFile.empty()) {
      problem.base.sessionFile = arg;
    } else {
      return UsageError("optimize", "more than one session file: " + arg);
    }
  }
  if (outDir.empty()) return UsageError("optimize", "--out DIR is required");
  // The session and the chemistry file are made absolute here, because names typed on the command
  // line are relative to the current folder.
  if (!problem.base.sessionFile.empty())
    problem.base.sessionFile = std::filesystem::absolute(problem.base.sessionFile).string();
  problem.base.chemistry = ChemistryArgument(problem.base.chemistry);

  try {
    // This runs before any timing or progress, so a bad problem fails fast; a TBatchUsageError
    // from it or from the run leads to exit code 2 with the usage text.
    CheckOptProblem(problem);
    const auto started = std::chrono::steady_clock::now();
    TOptResult result;
    {
      // The progress line lives in its own block so that its destructor ends the line before
      // anything else goes to stderr.
      ProgressLine line(quiet);
      result = RunOptimization(problem, [&](size_t done, size_t budget, double best) {
        line.Show("optimize: " + std::to_string(done) + " / " + std::to_string(budget) + " runs, best " +
                  problem.objective + " = " + (std::isnan(best) ? std::string("none feasible yet") : CsvNumber(best)));
      });
    }
    // The wall time covers only the optimization, not the output files written below.
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // A folder named on the command line is relative to the current folder, not the workspace.
    const std::filesystem::path dir = std::filesystem::absolute(outDir);
    std::filesystem::create_directories(dir);
    // The history is written before the best protocol is run again, so it is kept even if that run
    // throws.
    WriteFileReplacing((dir / "history.csv").string(), OptHistoryCsv(problem, result));

    // A negative index means no run to keep; chosen can be 0 or more while result.best is
    // negative, which is the least-violating run kept when none was feasible.
    const long chosen = result.Chosen();
    Json summary{{"objective", {{"figure", problem.objective}, {"sense", problem.maximize ? "maximize" : "minimize"}}},
                 {"constraints", Json::array()}};
    for (const TOptConstraint& c : problem.constraints)
      summary["constraints"].push_back({{"figure", c.figure}, {"op", c.atMost ? "<=" : ">="}, {"value", c.value}});
    summary["feasible"] = result.best >= 0;
    // Runs are numbered from 1 in the summary and in the messages, so index 0 appears as run 1.
    summary["best_run"] = chosen >= 0 ? Json(chosen + 1) : Json(nullptr);
    summary["best_point"] = Json::object();
    summary["best_figures"] = nullptr;
    if (chosen >= 0) {
      const TOptRun& run = result.history[static_cast<size_t>(chosen)];
      // run.x holds one value per --param, in the order the params were given.
      for (size_t i = 0; i < problem.params.size(); ++i) summary["best_point"][problem.params[i].control] = run.x[i];
      summary["best_figures"] = FiguresJson(run);
      summary["best_objective"] = std::isnan(run.objective) ? Json(nullptr) : Json(run.objective);
      summary["best_violation"] = run.violation;
      // The best protocol run once more in a window of its own: its session and its files.
      TBatchRun best;
      // The best run's control texts are turned back into a batch request and run in full once
      // more, so its session and files can be written.
      const TBatchRequest request = OptRequest(problem, run.texts);
      best.Prepare(request);
      best.Execute();
      THxFacade::ExportSessionToFile((dir / "best.hxsim").string(), false);
      best.WriteOutputs((dir / "best").string());
      if (pdf) best.WriteReport((dir / "best").string());
      // The session holds the run's timebase, currents and ramps; the page, the chemistry
      // and entries of the pattern page come with the command line.
      std::string rerun = "voltaris-cli run " + ShellWord((dir / "best.hxsim").string());
      // Each part goes through ShellWord, so the printed command can be pasted into a shell even
      // when a path or value has blanks or quotes.
      if (!request.page.empty()) rerun += " --page " + ShellWord(request.page);
      if (!request.chemistry.empty()) rerun += " --chem " + ShellWord(request.chemistry);
      for (const auto& [control, value] : request.overrides) rerun += " --set " + ShellWord(control + "=" + value);
      // "DIR" stays a placeholder for the user to fill in.
      summary["rerun"] = rerun + " --out DIR";
    }
    summary["runs_used"] = result.history.size();
    summary["budget"] = problem.budget;
    summary["seed"] = problem.seed;
    summary["jobs"] = problem.jobs;
    summary["wall_time_s"] = wall;
    summary["algorithm"] = {{"name", problem.algorithm},
                            {"global", result.globalAlgorithm},
                            {"local", result.localAlgorithm},
                            {"constraints", result.constraintHandling},
                            {"parallel", "seeded Latin hypercube, then 4 global searches (one per cell of the box) "
                                         "and 2 local searches side by side"}};
    summary["program"] = {{"name", "voltaris-cli"}, {"version", ProgramVersion()}};
    WriteFileReplacing((dir / "summary.json").string(), summary.dump(2) + "\n");

    // Without a feasible run the exit code is 1, although the history, the summary and any
    // least-violating protocol have already been written.
    if (result.best < 0) {
      if (chosen < 0) {
        std::fprintf(stderr, "No run of the %zu made succeeded; no protocol is kept.\n", result.history.size());
      } else {
        std::fprintf(stderr,
                     "No feasible point within the budget of %d runs: the least-violating run (run %ld) is kept in "
                     "%s.\n",
                     problem.budget, chosen + 1, (dir / "best.hxsim").string().c_str());
      }
      return 1;
    }
  } catch (const TBatchUsageError& e) {
    // Usage problems found while checking or running exit with 2 and the usage text; any other
    // exception prints its message and exits with 1.
    return UsageError("optimize", e.what());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace voltaris::cli
