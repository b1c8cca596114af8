/*
 * Lets request threads hand results to the user-interface thread and tracks those threads. A
 * posted Task is shared between the poster and Pump, and its done flag changes only under mutex_.
 * Posters wait on workerWake_ and the pump side on uiWake_. Request threads live in a std::list,
 * so an iterator held by a thread stays valid while other entries are added or spliced out. Ended
 * threads are joined by the next StartRequest, and the rest by CloseAndJoin.
 */
#include "ai/ui_thread_queue.h"

#include <chrono>
#include <exception>
#include <iterator>
#include <utility>
#include <vector>

namespace voltaris {

TUiThreadQueue::~TUiThreadQueue() { CloseAndJoin(); }

bool TUiThreadQueue::PostAndWait(std::function<void()> task) {
  // The shared_ptr keeps the Task alive while this thread waits, even after Close clears pending_.
  auto t = std::make_shared<Task>();
  t->run = std::move(task);
  std::unique_lock lock(mutex_);
  if (closed_) return false;
  pending_.push_back(t);
  uiWake_.notify_all();
  workerWake_.wait(lock, [&] { return t->done || closed_; });
  return t->done;
}

int TUiThreadQueue::Pump() {
  // The tasks are swapped out under the lock and run without it, so a task may post or close the
  // queue. Tasks queued meanwhile wait for the next Pump.
  std::deque<std::shared_ptr<Task>> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(pending_);
  }
  int ran = 0;
  std::exception_ptr failure;
  for (auto& t : batch) {
    try {
      t->run();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
    ++ran;
    std::lock_guard lock(mutex_);
    // done is set under mutex_ so the predicate in PostAndWait sees it after the wake.
    t->done = true;
    workerWake_.notify_all();
  }
  if (failure) std::rethrow_exception(failure);
  return ran;
}

bool TUiThreadQueue::WaitForTask(int ms) {
  std::unique_lock lock(mutex_);
  // A negative ms is treated as 0, a poll.
  uiWake_.wait_for(lock, std::chrono::milliseconds(ms < 0 ? 0 : ms),
                   [&] { return !pending_.empty() || closed_; });
  return !pending_.empty();
}

void TUiThreadQueue::Close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  // The waiting posters wake with done still false, so PostAndWait returns false for them.
  pending_.clear();
  uiWake_.notify_all();
  workerWake_.notify_all();
}

void TUiThreadQueue::CloseAndJoin() {
  Close();
  std::list<Worker> all;
  {
    std::lock_guard lock(workersMutex_);
    all.swap(workers_);  // the nodes (and the threads' references to them) move along
  }
  // The request threads hold no reference to the queue's owners, so none of them is the
  // thread that closes it.
  for (Worker& w : all)
    if (w.thread.joinable()) w.thread.join();
}

void TUiThreadQueue::JoinEnded() {
  std::list<Worker> ended;
  {
    std::lock_guard lock(workersMutex_);
    for (auto it = workers_.begin(); it != workers_.end();) {
      const auto next = std::next(it);
      // splice moves the node itself, so the thread object is never copied. ended is set last in
      // the thread body, so this join returns promptly.
      if (it->ended) ended.splice(ended.end(), workers_, it);
      it = next;
    }
  }
  for (Worker& w : ended) w.thread.join();
}

void TUiThreadQueue::StartRequest(std::function<void()> work) {
  JoinEnded();
  BeginRequest();
  std::lock_guard lock(workersMutex_);
  // The entry exists before the thread starts so the lambda can capture its iterator.
  // workersMutex_ is held across the assignment, and the thread's final lock waits for it.
  const auto self = workers_.emplace(workers_.end());
  try {
    self->thread = std::thread([this, self, work = std::move(work)] {
      try {
        work();
      } catch (...) {
        // A request reports its own failures; nothing may escape a thread.
      }
      EndRequest();
      std::lock_guard ending(workersMutex_);
      self->ended = true;
    });
  } catch (...) {
    // Thread creation failed: the entry and the count are undone before rethrowing.
    workers_.erase(self);
    EndRequest();
    throw;
  }
}

bool TUiThreadQueue::Closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

void TUiThreadQueue::BeginRequest() {
  std::lock_guard lock(mutex_);
  ++inFlight_;
}

void TUiThreadQueue::EndRequest() {
  std::lock_guard lock(mutex_);
  --inFlight_;
  workerWake_.notify_all();
}

int TUiThreadQueue::RequestsInFlight() const {
  std::lock_guard lock(mutex_);
  return inFlight_;
}

bool TUiThreadQueue::WaitIdle(int ms) {
  std::unique_lock lock(mutex_);
  return workerWake_.wait_for(lock, std::chrono::milliseconds(ms < 0 ? 0 : ms), [&] { return inFlight_ <= 0; });
}

}  // namespace voltaris
