#include "batch/optimizer.h"

#include <nlopt.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "common/csv_text.h"
#include "common/number_format.h"
#include "form/form_model.h"
#include "run/input_checks.h"
#include "workspace/hx_facade.h"

namespace voltaris {

namespace {

// The parts of the box searched side by side in the global stage, and the local searches
// run side by side after it. Fixed, so that the result does not depend on the workers.
constexpr size_t kGlobalCells = 4;
constexpr size_t kLocalSearches = 2;
// What NLopt is told for a run without the figure asked for (a failed run, an SEI that
// never stabilised): far worse than any figure, yet finite, so the models stay sound.
constexpr double kNoObjective = 1e9;
constexpr double kNoConstraint = 1e3;

struct TAlgorithms {
  nlopt_algorithm global = NLOPT_GN_ORIG_DIRECT_L;
  nlopt_algorithm local = NLOPT_LN_COBYLA;
};

bool ParseAlgorithms(const std::string& text, TAlgorithms& out) {
  const size_t plus = text.find('+');
  const std::string g = text.substr(0, plus);
  const std::string l = plus == std::string::npos ? std::string("cobyla") : text.substr(plus + 1);
  if (g == "direct-l")
    out.global = NLOPT_GN_ORIG_DIRECT_L;
  else if (g == "crs2")
    out.global = NLOPT_GN_CRS2_LM;
  else if (g == "isres")
    out.global = NLOPT_GN_ISRES;
  else
    return false;
  if (l == "cobyla")
    out.local = NLOPT_LN_COBYLA;
  else if (l == "bobyqa")
    out.local = NLOPT_LN_BOBYQA;
  else
    return false;
  return true;
}

// Whether NLopt takes inequality constraints with this algorithm itself.
bool TakesConstraints(nlopt_algorithm a) {
  return a == NLOPT_GN_ORIG_DIRECT_L || a == NLOPT_GN_ISRES || a == NLOPT_LN_COBYLA;
}

// Runs tasks 0..count-1 on up to `jobs` threads; each task runs on one thread from start
// to end. Exceptions of a task are kept and the first (by task order) is thrown at the end.
void RunTasks(size_t count, int jobs, const std::function<void(size_t)>& task, const std::function<void()>& onDone) {
  std::atomic<size_t> next{0};
  std::vector<std::exception_ptr> errors(count);
  std::mutex lock;
  std::condition_variable changed;
  size_t done = 0;
  auto work = [&] {
    for (size_t k = next++; k < count; k = next++) {
      try {
        task(k);
      } catch (...) {
        errors[k] = std::current_exception();
      }
      const std::lock_guard guard(lock);
      ++done;
      changed.notify_all();
    }
  };
  const size_t threads = std::clamp<size_t>(static_cast<size_t>(std::max(jobs, 1)), 1, std::max<size_t>(count, 1));
  std::vector<std::thread> workers;
  for (size_t j = 0; j < threads; ++j) workers.emplace_back(work);
  {
    std::unique_lock guard(lock);
    while (done < count) {
      changed.wait_for(guard, std::chrono::milliseconds(200));
      guard.unlock();
      if (onDone) onDone();
      guard.lock();
    }
  }
  for (std::thread& t : workers) t.join();
  for (const std::exception_ptr& e : errors)
    if (e) std::rethrow_exception(e);
}

std::string Key(const std::vector<std::string>& texts) {
  std::string key;
  for (const std::string& t : texts) key += t + '\x1f';
  return key;
}

// Better run first: feasible before infeasible, then the objective (feasible) or the
// violation (infeasible); ties keep the earlier run.
bool Better(const TOptRun& a, const TOptRun& b, bool maximize) {
  if (a.feasible != b.feasible) return a.feasible;
  if (a.feasible) return maximize ? a.objective > b.objective : a.objective < b.objective;
  return a.violation < b.violation;
}

class TSearch {
 public:
  TSearch(const TOptProblem& p, const std::function<void(size_t, size_t, double)>& progress)
      : p_(p), progress_(progress), d_(p.params.size()) {
    ParseAlgorithms(p.algorithm, algorithms_);
  }

  TOptResult Run() {
    THxFacade::EnsureSeedFiles();
    const size_t budget = static_cast<size_t>(std::max(p_.budget, 1));
    // 1. The seeded Latin hypercube: a fifth of the budget, at least d + 1 points.
    const size_t n0 = std::min(budget, std::max(d_ + 1, static_cast<size_t>(std::lround(0.2 * static_cast<double>(budget)))));
    RunSample(n0);
    // 2. The global searches get two fifths of what is left, 3. the local ones the rest.
    size_t left = budget - Used();
    const size_t global = std::min(left, std::max<size_t>(1, static_cast<size_t>(std::lround(0.4 * static_cast<double>(budget)))));
    if (global > 0) RunGlobal(global);
    left = budget - Used();
    if (left > 0) RunLocal(left);
    Finish();
    return std::move(result_);
  }

 private:
  struct TTask {
    TSearch* search = nullptr;
    size_t allowance = 0;
    std::vector<TOptRun> runs{};
    std::map<std::string, size_t> own{};  // key -> index in runs
    size_t cell = 0;
    double lo[8]{};
    double hi[8]{};
    nlopt_opt opt = nullptr;
    bool exhausted = false;
  };

  size_t Used() const { return result_.history.size(); }

  // One batch run at a point of the unit box.
  TOptRun Evaluate(const std::vector<double>& u, const std::string& stage) const {
    TOptRun run;
    run.stage = stage;
    for (size_t i = 0; i < d_; ++i) {
      const TOptParam& prm = p_.params[i];
      run.texts.push_back(ParamText(prm.lo + std::clamp(u[i], 0.0, 1.0) * (prm.hi - prm.lo)));
      run.x.push_back(std::strtod(run.texts.back().c_str(), nullptr));
    }
    try {
      const std::unique_ptr<TBatchRun> batch = RunFormation(OptRequest(p_, run.texts));
      run.figures = batch->Figures();
    } catch (const TBatchUsageError&) {
      throw;
    } catch (const std::exception& e) {
      run.error = e.what();
    }
    Judge(run);
    return run;
  }

  void Judge(TOptRun& run) const {
    run.objective = run.error.empty() ? RunFigure(run.figures, p_.objective) : std::nan("");
    run.violation = 0.0;
    for (const TOptConstraint& c : p_.constraints) run.violation += std::max(0.0, ConstraintValue(run, c));
    run.feasible = run.error.empty() && !std::isnan(run.objective) && run.violation == 0.0;
  }

  // NLopt's form of a constraint: <= 0 when kept, its excess relative to the limit.
  static double Scale(double v) { return std::max(std::fabs(v), 1.0); }
  double ConstraintValue(const TOptRun& run, const TOptConstraint& c) const {
    const double f = run.error.empty() ? RunFigure(run.figures, c.figure) : std::nan("");
    if (std::isnan(f)) return kNoConstraint;
    return (c.atMost ? f - c.value : c.value - f) / Scale(c.value);
  }
  double NloptObjective(const TOptRun& run) const {
    if (std::isnan(run.objective)) return kNoObjective;
    return p_.maximize ? -run.objective : run.objective;
  }

  // A run at u for a task: from an earlier stage, from the task itself, or a new run while
  // the task's allowance lasts (else NLopt is stopped and the last known run is returned).
  const TOptRun* Lookup(TTask& task, const std::vector<double>& u, const std::string& stage) {
    std::vector<std::string> texts;
    for (size_t i = 0; i < d_; ++i) {
      const TOptParam& prm = p_.params[i];
      texts.push_back(ParamText(prm.lo + std::clamp(u[i], 0.0, 1.0) * (prm.hi - prm.lo)));
    }
    const std::string key = Key(texts);
    if (const auto it = known_.find(key); it != known_.end()) return &result_.history[it->second];
    if (const auto it = task.own.find(key); it != task.own.end()) return &task.runs[it->second];
    if (task.runs.size() >= task.allowance) {
      task.exhausted = true;
      nlopt_force_stop(task.opt);
      return nullptr;
    }
    task.runs.push_back(Evaluate(u, stage));
    task.own[key] = task.runs.size() - 1;
    ++runsDone_;
    return &task.runs.back();
  }

  static double ObjectiveThunk(unsigned n, const double* x, double*, void* data) {
    TTask& task = *static_cast<TTask*>(data);
    std::vector<double> u(x, x + n);
    const TOptRun* run = task.search->Lookup(task, u, task.search->stage_);
    return run == nullptr ? kNoObjective : task.search->NloptObjective(*run);
  }

  struct TConstraintData {
    TTask* task;
    size_t index;
  };
  static double ConstraintThunk(unsigned n, const double* x, double*, void* data) {
    const TConstraintData& cd = *static_cast<TConstraintData*>(data);
    TSearch& s = *cd.task->search;
    std::vector<double> u(x, x + n);
    // The objective was asked for this point first (NLopt's order): a lookup, no new run.
    const TOptRun* run = s.Lookup(*cd.task, u, s.stage_);
    return run == nullptr ? kNoConstraint : s.ConstraintValue(*run, s.p_.constraints[cd.index]);
  }

  // One NLopt optimisation of a task within [lo, hi] of the unit box from x0.
  void Optimise(TTask& task, nlopt_algorithm algorithm, std::vector<double> x0, double step, uint64_t seed) {
    const bool constrained = !p_.constraints.empty();
    const bool wrap = constrained && !TakesConstraints(algorithm);
    nlopt_opt opt = nlopt_create(wrap ? NLOPT_AUGLAG : algorithm, static_cast<unsigned>(d_));
    nlopt_opt sub = nullptr;
    task.opt = opt;
    nlopt_set_lower_bounds(opt, task.lo);
    nlopt_set_upper_bounds(opt, task.hi);
    nlopt_set_min_objective(opt, &TSearch::ObjectiveThunk, &task);
    std::vector<TConstraintData> data;
    data.reserve(p_.constraints.size());
    for (size_t i = 0; i < p_.constraints.size(); ++i) {
      data.push_back({&task, i});
      nlopt_add_inequality_constraint(opt, &TSearch::ConstraintThunk, &data.back(), 0.0);
    }
    if (wrap) {
      sub = nlopt_create(algorithm, static_cast<unsigned>(d_));
      nlopt_set_xtol_rel(sub, 1e-4);
      nlopt_set_maxeval(sub, static_cast<int>(std::max<size_t>(task.allowance, 1) * 4));
      nlopt_set_local_optimizer(opt, sub);
    }
    nlopt_set_xtol_rel(opt, 1e-4);
    // NLopt counts lookups too; the allowance of new runs is kept by Lookup.
    nlopt_set_maxeval(opt, static_cast<int>(std::max<size_t>(task.allowance, 1) * 20));
    std::vector<double> dx(d_, step);
    nlopt_set_initial_step(opt, dx.data());
    for (size_t i = 0; i < d_; ++i) x0[i] = std::clamp(x0[i], task.lo[i], task.hi[i]);
    nlopt_srand(seed);
    double f = 0;
    nlopt_optimize(opt, x0.data(), &f);
    if (sub != nullptr) nlopt_destroy(sub);
    nlopt_destroy(opt);
    task.opt = nullptr;
  }

  void Merge(std::vector<TTask>& tasks) {
    for (TTask& task : tasks)
      for (TOptRun& run : task.runs) Append(std::move(run), task.cell);
  }

  void Append(TOptRun run, size_t cell) {
    known_.emplace(Key(run.texts), result_.history.size());
    cells_.push_back(cell);
    result_.history.push_back(std::move(run));
  }

  size_t CellOf(const std::vector<double>& u) const {
    // The cells halve the first two parameters (a single parameter: four slabs).
    if (d_ == 1) return std::min<size_t>(3, static_cast<size_t>(u[0] * 4));
    const size_t a = u[0] < 0.5 ? 0 : 1, b = u[1] < 0.5 ? 0 : 1;
    return a * 2 + b;
  }
  void CellBounds(size_t cell, double* lo, double* hi) const {
    for (size_t i = 0; i < d_; ++i) {
      lo[i] = 0.0;
      hi[i] = 1.0;
    }
    if (d_ == 1) {
      lo[0] = static_cast<double>(cell) / 4.0;
      hi[0] = static_cast<double>(cell + 1) / 4.0;
      return;
    }
    const size_t a = cell / 2, b = cell % 2;
    lo[0] = 0.5 * static_cast<double>(a);
    hi[0] = lo[0] + 0.5;
    lo[1] = 0.5 * static_cast<double>(b);
    hi[1] = lo[1] + 0.5;
  }

  void Report() {
    if (!progress_) return;
    progress_(Used() + runsDone_.load(), static_cast<size_t>(std::max(p_.budget, 1)), bestSoFar_);
  }

  void RunSample(size_t n) {
    // Latin hypercube: each parameter's range cut into n strata, one point in each, the
    // strata shuffled per parameter; all from the seed.
    std::mt19937_64 rng(p_.seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<std::vector<double>> points(n, std::vector<double>(d_));
    for (size_t i = 0; i < d_; ++i) {
      std::vector<size_t> strata(n);
      for (size_t k = 0; k < n; ++k) strata[k] = k;
      std::shuffle(strata.begin(), strata.end(), rng);
      for (size_t k = 0; k < n; ++k) points[k][i] = (static_cast<double>(strata[k]) + unit(rng)) / static_cast<double>(n);
    }
    std::vector<TOptRun> runs(n);
    runsDone_ = 0;
    RunTasks(
        n, p_.jobs,
        [&](size_t k) {
          runs[k] = Evaluate(points[k], "sample");
          ++runsDone_;
        },
        [this] { Report(); });
    runsDone_ = 0;
    for (size_t k = 0; k < n; ++k) Append(std::move(runs[k]), CellOf(points[k]));
    UpdateBest();
  }

  void RunGlobal(size_t runs) {
    stage_ = "global";
    std::vector<TTask> tasks(kGlobalCells);
    for (size_t c = 0; c < kGlobalCells; ++c) {
      tasks[c].search = this;
      tasks[c].cell = c;
      tasks[c].allowance = runs / kGlobalCells + (c < runs % kGlobalCells ? 1 : 0);
      CellBounds(c, tasks[c].lo, tasks[c].hi);
    }
    runsDone_ = 0;
    RunTasks(
        kGlobalCells, p_.jobs,
        [&](size_t c) {
          TTask& t = tasks[c];
          if (t.allowance == 0) return;
          std::vector<double> mid(d_);
          for (size_t i = 0; i < d_; ++i) mid[i] = 0.5 * (t.lo[i] + t.hi[i]);
          Optimise(t, algorithms_.global, mid, 0.25 * (t.hi[0] - t.lo[0]), p_.seed + 1 + c);
        },
        [this] { Report(); });
    runsDone_ = 0;
    Merge(tasks);
    UpdateBest();
  }

  void RunLocal(size_t runs) {
    stage_ = "local";
    // The starts: the best run, then the best run of another cell (else the next best).
    std::vector<size_t> order(result_.history.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return Better(result_.history[a], result_.history[b], p_.maximize);
    });
    std::vector<size_t> starts;
    if (!order.empty()) starts.push_back(order[0]);
    for (size_t i = 1; i < order.size() && starts.size() < kLocalSearches; ++i)
      if (cells_[order[i]] != cells_[order[0]]) starts.push_back(order[i]);
    for (size_t i = 1; i < order.size() && starts.size() < kLocalSearches; ++i)
      if (std::find(starts.begin(), starts.end(), order[i]) == starts.end()) starts.push_back(order[i]);
    if (starts.empty()) return;
    std::vector<TTask> tasks(starts.size());
    for (size_t k = 0; k < starts.size(); ++k) {
      tasks[k].search = this;
      tasks[k].cell = cells_[starts[k]];
      tasks[k].allowance = runs / starts.size() + (k < runs % starts.size() ? 1 : 0);
      for (size_t i = 0; i < d_; ++i) {
        tasks[k].lo[i] = 0.0;
        tasks[k].hi[i] = 1.0;
      }
    }
    runsDone_ = 0;
    RunTasks(
        tasks.size(), p_.jobs,
        [&](size_t k) {
          const TOptRun& start = result_.history[starts[k]];
          std::vector<double> u(d_);
          for (size_t i = 0; i < d_; ++i) {
            const TOptParam& prm = p_.params[i];
            u[i] = (start.x[i] - prm.lo) / (prm.hi - prm.lo);
          }
          Optimise(tasks[k], algorithms_.local, u, 0.05, p_.seed + 101 + k);
        },
        [this] { Report(); });
    runsDone_ = 0;
    Merge(tasks);
    UpdateBest();
  }

  void UpdateBest() {
    for (size_t i = bestScanned_; i < result_.history.size(); ++i) {
      TOptRun& run = result_.history[i];
      if (run.feasible && (std::isnan(bestSoFar_) || (p_.maximize ? run.objective > bestSoFar_ : run.objective < bestSoFar_)))
        bestSoFar_ = run.objective;
      run.bestSoFar = bestSoFar_;
    }
    bestScanned_ = result_.history.size();
    Report();
  }

  void Finish() {
    for (size_t i = 0; i < result_.history.size(); ++i) {
      const TOptRun& run = result_.history[i];
      if (run.feasible) {
        if (result_.best < 0 || Better(run, result_.history[static_cast<size_t>(result_.best)], p_.maximize))
          result_.best = static_cast<long>(i);
      } else if (run.error.empty()) {
        if (result_.leastViolating < 0 ||
            run.violation < result_.history[static_cast<size_t>(result_.leastViolating)].violation)
          result_.leastViolating = static_cast<long>(i);
      }
    }
    result_.globalAlgorithm = nlopt_algorithm_to_string(algorithms_.global);
    result_.localAlgorithm = nlopt_algorithm_to_string(algorithms_.local);
    if (p_.constraints.empty()) {
      result_.constraintHandling = "none";
    } else {
      std::string g = TakesConstraints(algorithms_.global) ? "global: NLopt inequality constraints"
                                                           : "global: NLopt AUGLAG around the algorithm";
      std::string l = TakesConstraints(algorithms_.local) ? "local: NLopt inequality constraints"
                                                          : "local: NLopt AUGLAG around the algorithm";
      result_.constraintHandling = g + "; " + l;
    }
  }

  const TOptProblem& p_;
  std::function<void(size_t, size_t, double)> progress_;
  size_t d_;
  TAlgorithms algorithms_{};
  std::string stage_ = "sample";
  TOptResult result_{};
  std::vector<size_t> cells_{};          // the cell of each run of the history
  std::map<std::string, size_t> known_{};  // texts of earlier stages -> history index
  std::atomic<size_t> runsDone_{0};      // runs of the stage in progress
  double bestSoFar_ = std::nan("");
  size_t bestScanned_ = 0;
};

}  // namespace

double RunFigure(const TRunFigures& f, const std::string& name) {
  const std::vector<std::string>& names = RunFigureNames();
  const auto it = std::find(names.begin(), names.end(), name);
  if (it == names.end()) throw TBatchUsageError("unknown figure: " + name);
  return RunFigureValues(f)[static_cast<size_t>(it - names.begin())];
}

std::string ParamText(double value) {
  // A session gives its entries back as "0.###": a point of the search is a value the
  // entry can show, so the best protocol's session re-runs to the same figures.
  return FormatFloat("0.###", value, '.');
}

TBatchRequest OptRequest(const TOptProblem& problem, const std::vector<std::string>& texts) {
  TBatchRequest r = problem.base;
  for (size_t i = 0; i < problem.params.size() && i < texts.size(); ++i)
    r.overrides.emplace_back(problem.params[i].control, texts[i]);
  return r;
}

void CheckOptProblem(const TOptProblem& problem) {
  if (problem.params.empty()) throw TBatchUsageError("at least one --param CONTROL=LOW:HIGH is required");
  if (problem.params.size() > 8) throw TBatchUsageError("at most 8 parameters can be searched");
  if (problem.objective.empty()) throw TBatchUsageError("--minimize FIGURE or --maximize FIGURE is required");
  if (problem.budget < 1) throw TBatchUsageError("--budget must be at least 1");
  TAlgorithms algorithms;
  if (!ParseAlgorithms(problem.algorithm, algorithms))
    throw TBatchUsageError("unknown algorithm: " + problem.algorithm +
                           " (GLOBAL[+LOCAL], GLOBAL one of direct-l, crs2, isres; LOCAL cobyla or bobyqa)");
  const TRunFigures none;
  (void)RunFigure(none, problem.objective);
  for (const TOptConstraint& c : problem.constraints) (void)RunFigure(none, c.figure);

  const TBatchRun probe;
  probe.CheckRequest(problem.base);
  FormModel& form = const_cast<TBatchRun&>(probe).Form().Form();
  for (size_t i = 0; i < problem.params.size(); ++i) {
    const TOptParam& prm = problem.params[i];
    for (size_t j = 0; j < i; ++j)
      if (problem.params[j].control == prm.control) throw TBatchUsageError("--param " + prm.control + " is given twice");
    TBatchRequest r;
    r.overrides = {{prm.control, "0"}};
    probe.CheckRequest(r);
    if (form.Get(prm.control).Kind() != ControlKind::Edit) throw TBatchUsageError(prm.control + " is not an edit");
    if (!std::isfinite(prm.lo) || !std::isfinite(prm.hi) || !(prm.lo < prm.hi))
      throw TBatchUsageError("--param " + prm.control + ": LOW must be below HIGH");
    // The bounds are what the entry accepts when the run checks its entries at Start.
    const std::string old = form.Text(prm.control);
    for (double v : {prm.lo, prm.hi}) {
      form.SetText(prm.control, ParamText(v));
      try {
        CheckRunEntries(form);
      } catch (const std::exception& e) {
        form.SetText(prm.control, old);
        throw TBatchUsageError("--param " + prm.control + ": the bound " + ParamText(v) +
                               " is outside what the entry accepts: " + e.what());
      }
    }
    form.SetText(prm.control, old);
  }
}

TOptResult RunOptimization(const TOptProblem& problem, const std::function<void(size_t, size_t, double)>& progress) {
  TSearch search(problem, progress);
  return search.Run();
}

std::string OptHistoryCsv(const TOptProblem& problem, const TOptResult& result) {
  std::string out = "run,stage";
  for (const TOptParam& prm : problem.params) out += "," + CsvField(prm.control);
  for (const std::string& name : RunFigureNames()) out += "," + name;
  out += ",feasible,violation,best_so_far,error\n";
  auto number = [](double v) { return std::isnan(v) ? std::string() : CsvNumber(v); };
  for (size_t i = 0; i < result.history.size(); ++i) {
    const TOptRun& run = result.history[i];
    out += std::to_string(i + 1) + "," + run.stage;
    for (const std::string& t : run.texts) out += "," + t;
    for (double v : RunFigureValues(run.figures)) out += "," + (run.error.empty() ? number(v) : std::string());
    out += std::string(",") + (run.feasible ? "yes" : "no");
    out += "," + (run.error.empty() ? CsvNumber(run.violation) : std::string());
    out += "," + number(run.bestSoFar);
    out += "," + CsvField(run.error);
    out += '\n';
  }
  return out;
}

}  // namespace voltaris
