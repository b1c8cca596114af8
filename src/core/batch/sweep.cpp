/*
 * Expands a sweep plan into numbered combinations and runs this shard's share of them on worker
 * threads. SweepRequest decodes an index into a page and axis values, and each row calls it twice:
 * once up front for the row's inputs, and once in a worker for the run itself. Workers claim rows
 * through an atomic counter and write only their own row. A mutex-guarded count of finished rows
 * drives progress on the calling thread.
 */
#include "batch/sweep.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "workspace/hx_facade.h"

namespace voltaris {

size_t SweepCombinationCount(const TSweepPlan& plan) {
  // An empty page list counts as one page, and an axis with no values makes the count 0; e.g. 2
  // pages with axes of 3 and 4 values give 24.
  size_t n = plan.pages.empty() ? 1 : plan.pages.size();
  for (const TSweepAxis& a : plan.axes) n *= a.values.size();
  return n;
}

TBatchRequest SweepRequest(const TSweepPlan& plan, size_t index, std::vector<std::string>* inputs) {
  TBatchRequest r;
  r.sessionFile = plan.sessionFile;
  r.chemistry = plan.chemistry;
  std::vector<std::string> chosen(plan.axes.size());
  size_t rest = index;
  // Mixed-radix decoding with the last axis as the lowest digit; e.g. for axes of 2 and 3 values
  // and index 4, the last axis takes 4 % 3 = 1 and leaves 1, the first takes 1 % 2 = 1 and leaves
  // 0, which then picks the page.
  for (size_t k = plan.axes.size(); k-- > 0;) {
    const size_t n = plan.axes[k].values.size();
    chosen[k] = plan.axes[k].values[rest % n];
    rest /= n;
  }
  if (inputs != nullptr) inputs->clear();
  r.page = plan.page;
  if (!plan.pages.empty()) {
    r.page = plan.pages[rest % plan.pages.size()];
    if (inputs != nullptr) inputs->push_back(r.page);
  }
  r.overrides = plan.fixed;
  for (size_t k = 0; k < plan.axes.size(); ++k) {
    r.overrides.emplace_back(plan.axes[k].control, chosen[k]);
    if (inputs != nullptr) inputs->push_back(chosen[k]);
  }
  return r;
}

void CheckSweep(const TSweepPlan& plan) {
  const TBatchRun probe;
  for (const std::string& page : plan.pages) {
    TBatchRequest r;
    r.page = page;
    probe.CheckRequest(r);
  }
  TBatchRequest r;
  r.page = plan.page;
  r.chemistry = plan.chemistry;
  r.overrides = plan.fixed;
  // Each varied control joins the fixed overrides with an empty text, so that one CheckRequest
  // sees every control name.
  for (const TSweepAxis& a : plan.axes) r.overrides.emplace_back(a.control, std::string());
  probe.CheckRequest(r);
}

std::vector<TSweepRow> RunSweep(const TSweepPlan& plan, const std::function<void(size_t, size_t)>& progress) {
  const size_t total = SweepCombinationCount(plan);
  const size_t shards = static_cast<size_t>(std::max(plan.shardCount, 1));
  std::vector<TSweepRow> rows;
  // Round-robin split: with 10 combinations, shardCount 3 and shardIndex 1, this shard gets 1, 4
  // and 7.
  for (size_t i = static_cast<size_t>(std::max(plan.shardIndex, 0)); i < total; i += shards) {
    TSweepRow row;
    row.index = i;
    SweepRequest(plan, i, &row.inputs);
    rows.push_back(std::move(row));
  }
  // The workspace's seed files once, before several windows look for them at once.
  THxFacade::EnsureSeedFiles();

  std::atomic<size_t> next{0};
  std::mutex lock;
  std::condition_variable changed;
  size_t done = 0;
  auto work = [&] {
    // next++ is atomic, so no two workers get the same row and each row runs once.
    for (size_t k = next++; k < rows.size(); k = next++) {
      TSweepRow& row = rows[k];
      try {
        const std::unique_ptr<TBatchRun> run = RunFormation(SweepRequest(plan, row.index));
        row.figures = run->Figures();
      } catch (const std::exception& e) {
        row.error = e.what();
      }
      // Only the count is shared; each row is written by its one worker, and the join below comes
      // before the caller reads the rows.
      const std::lock_guard guard(lock);
      ++done;
      changed.notify_all();
    }
  };
  // At least one worker, and no more workers than rows.
  const size_t jobs = std::clamp<size_t>(static_cast<size_t>(std::max(plan.jobs, 1)), 1, std::max<size_t>(rows.size(), 1));
  std::vector<std::thread> workers;
  for (size_t j = 0; j < jobs; ++j) workers.emplace_back(work);
  {
    std::unique_lock guard(lock);
    // Starting from a count that cannot occur makes the first pass report 0 done.
    size_t reported = static_cast<size_t>(-1);
    while (true) {
      if (done != reported) {
        reported = done;
        if (progress) {
          // The lock is released during the callback so that workers finishing meanwhile are not
          // held up.
          guard.unlock();
          progress(reported, rows.size());
          guard.lock();
        }
      }
      if (done == rows.size()) break;
      changed.wait(guard, [&] { return done != reported; });
    }
  }
  for (std::thread& t : workers) t.join();
  return rows;
}

std::string SweepTableCsv(const TSweepPlan& plan, const std::vector<TSweepRow>& rows) {
  std::string out;
  bool first = true;
  auto cell = [&](const std::string& text) {
    if (!first) out += ',';
    out += text;
    first = false;
  };
  if (!plan.pages.empty()) cell("page");
  for (const TSweepAxis& a : plan.axes) cell(CsvField(a.control));
  for (const std::string& name : RunFigureNames()) cell(name);
  cell("error");
  out += '\n';
  for (const TSweepRow& row : rows) {
    first = true;
    for (const std::string& input : row.inputs) cell(CsvField(input));
    const std::vector<double> values = RunFigureValues(row.figures);
    // A missing figure (a failed run, an SEI that never stabilised) is an empty cell.
    for (double v : values) cell(row.error.empty() && !std::isnan(v) ? CsvNumber(v) : std::string());
    cell(CsvField(row.error));
    out += '\n';
  }
  return out;
}

}  // namespace voltaris
