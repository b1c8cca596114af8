// Protocol optimisation: the entries of a formation protocol chosen within bounds so that
// one run figure is smallest (or largest) while others keep their limits. Each evaluation
// is a batch run; NLopt's derivative-free optimisers choose the points.
//
// How the runs are spread over the workers, so that the result does not depend on their
// number: the box of the parameters is searched in fixed stages, each made of tasks that
// are independent of one another, and each task's own sequence of points is deterministic.
//   1. "sample": a seeded Latin hypercube, every point a task of its own.
//   2. "global": the box cut into four cells, one NLopt global search (DIRECT-L by
//      default) in each cell, the four side by side.
//   3. "local": two NLopt local searches (COBYLA by default) side by side, from the best
//      point and from the best point of another cell.
// A stage's tasks see the points of the earlier stages (a point already run is not run
// again) and their own; the history lists the runs stage by stage, task by task, in each
// task's order, whatever the order the workers finished them in.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "batch/batch_run.h"

namespace voltaris {

struct TOptParam {
  std::string control{};
  double lo = 0.0;
  double hi = 0.0;
};

struct TOptConstraint {
  std::string figure{};
  bool atMost = true;  // FIGURE <= value, else FIGURE >= value
  double value = 0.0;
};

struct TOptProblem {
  TBatchRequest base{};  // session, page, chemistry and the fixed overrides of every run
  std::vector<TOptParam> params{};
  std::string objective{};
  bool maximize = false;
  std::vector<TOptConstraint> constraints{};
  int budget = 200;  // runs in all
  int jobs = 1;      // worker threads
  uint64_t seed = 1;
  std::string algorithm = "direct-l+cobyla";  // GLOBAL[+LOCAL]
};

// One run of the search.
struct TOptRun {
  std::string stage{};                // "sample", "global" or "local"
  std::vector<double> x{};            // the parameters' values as the run took them
  std::vector<std::string> texts{};   // the same as the entries' texts
  TRunFigures figures{};
  std::string error{};                // the run's message when it failed
  bool feasible = false;              // ran, has the objective figure and keeps every constraint
  double violation = 0.0;             // sum of the constraints' excess, relative to their limits
  double objective = 0.0;             // the objective figure (NaN when missing)
  double bestSoFar = 0.0;             // best feasible objective up to this run (NaN: none yet)
};

struct TOptResult {
  std::vector<TOptRun> history{};
  long best = -1;            // index of the best feasible run, -1 when none is feasible
  long leastViolating = -1;  // the run that misses the constraints least (when none is feasible)
  std::string globalAlgorithm{};  // NLopt's names of the algorithms used
  std::string localAlgorithm{};
  std::string constraintHandling{};  // how the constraints reach NLopt
  // The run to keep: the best feasible one, else the least violating one (-1: none ran).
  long Chosen() const { return best >= 0 ? best : leastViolating; }
};

// Checks the problem (names, bounds, figures, budget, algorithm) before anything runs;
// throws TBatchUsageError saying what is wrong.
void CheckOptProblem(const TOptProblem& problem);

// The value of a named run figure (NaN when missing); throws TBatchUsageError for a name
// that is none of RunFigureNames.
double RunFigure(const TRunFigures& f, const std::string& name);

// The text an entry gets for a parameter value: "0.###" with "." decimals (the form a
// session's entries are shown in).
std::string ParamText(double value);

// The request of one run at the given parameter texts.
TBatchRequest OptRequest(const TOptProblem& problem, const std::vector<std::string>& texts);

// Runs the search. `progress` (runs done, budget, best objective so far or NaN) is called
// from the calling thread only.
TOptResult RunOptimization(const TOptProblem& problem,
                           const std::function<void(size_t done, size_t budget, double best)>& progress = {});

// history.csv: one row per run in history order: index, stage, the parameters, every
// figure, feasible (yes/no), violation, best objective so far, error.
std::string OptHistoryCsv(const TOptProblem& problem, const TOptResult& result);

}  // namespace voltaris
