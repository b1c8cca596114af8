// The hand-over of work from a background thread to the user-interface thread.
// A background thread posts a task and waits until the user-interface thread has run it;
// the host of the window pumps the queue from its event loop (the Qt window from its
// timer, the automation's ai-wait while it waits). Closing the queue (the window goes
// away) drops every pending and later task and releases the waiting threads, so a
// request still in flight finishes into nothing instead of touching a dead window.
// The queue also owns the threads of the requests it serves: closing it joins them, so
// no request (and none of its transfer's memory) outlives the window that asked.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace voltaris {

class TUiThreadQueue {
 public:
  TUiThreadQueue() = default;
  // Closes the queue and joins the request threads still running.
  ~TUiThreadQueue();
  TUiThreadQueue(const TUiThreadQueue&) = delete;
  TUiThreadQueue& operator=(const TUiThreadQueue&) = delete;

  // Background thread: queues `task` and blocks until the user-interface thread has run
  // it (true) or the queue was closed first (false: the task never runs).
  bool PostAndWait(std::function<void()> task);

  // User-interface thread: runs every task queued so far, in order; returns how many ran.
  // A task that throws still counts as run (its waiting thread is released); the
  // exception goes on to the caller after the other tasks have run.
  int Pump();
  // User-interface thread: waits at most `ms` for a task to be queued (or the queue to
  // close); true when one is waiting.
  bool WaitForTask(int ms);

  // Drops pending tasks, refuses later ones and tells running requests to give up.
  void Close();
  bool Closed() const;
  // Close, then wait until every request thread has ended and join it. A request gives up
  // at its transfer's next progress check once the queue is closed, so this returns
  // within about a second whatever the service does.
  void CloseAndJoin();

  // Runs `work` as one request on a thread of its own that this queue joins (counted in
  // RequestsInFlight until `work` returns). Threads of requests that ended are joined
  // here too. Throws std::system_error when no thread can be started (nothing counted).
  void StartRequest(std::function<void()> work);

  // Book-keeping of the background requests that hand their results over here.
  void BeginRequest();
  void EndRequest();
  int RequestsInFlight() const;
  // Waits at most `ms` until no request is in flight; true when none is.
  bool WaitIdle(int ms);

 private:
  struct Task {
    std::function<void()> run;
    bool done = false;
  };
  mutable std::mutex mutex_;
  std::condition_variable uiWake_;      // a task was queued, or the queue closed
  std::condition_variable workerWake_;  // a task ran, the queue closed, a request ended
  std::deque<std::shared_ptr<Task>> pending_;
  bool closed_ = false;
  int inFlight_ = 0;

  struct Worker {
    std::thread thread;
    bool ended = false;
  };
  void JoinEnded();
  std::mutex workersMutex_;  // guards workers_ (never held while waiting for mutex_)
  std::list<Worker> workers_;
};

}  // namespace voltaris
