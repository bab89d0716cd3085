#pragma once
// One long-lived thread that runs scans handed to it, one at a time. A memory-saving run
// scans every folder of the tree on its own; starting a thread per folder would cost more
// than many small folders take to read.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace kiv {

class TScanWorker {
 public:
  TScanWorker();
  // Waits for the job in hand, then ends the thread.
  ~TScanWorker();
  TScanWorker(const TScanWorker&) = delete;
  TScanWorker& operator=(const TScanWorker&) = delete;

  // Hands Job to the thread; waits first for the previous job to finish. Job must not
  // throw.
  void Post(std::function<void()> job);
  // Returns when the job posted last has finished (at once when there is none).
  void Wait();

 private:
  void Execute();

  std::mutex FLock;
  std::condition_variable FChanged;
  std::function<void()> FJob;
  bool FIsBusy = false;
  bool FIsQuit = false;
  std::thread FThread;  // last: starts after everything above is set up
};

}  // namespace kiv
