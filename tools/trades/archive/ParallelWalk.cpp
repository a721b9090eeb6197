#include "archive/ParallelWalk.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "archive/FastTradeFile.h"
#include "archive/TradeArchive.h"

namespace barterquill::trades {
namespace {

// Files go to the threads in runs of this many, so that the threads meet at the lock once a run
// and not once a file.
constexpr std::size_t kRunFiles = 256;
// Runs read ahead of the one being delivered, per thread.
// mutate: equivalent constant: the window's size sets only how far the threads read ahead; what is
//   delivered, and in which order, is the same for any size
constexpr std::size_t kRunsPerJob = 2;

// What a reading thread keeps from file to file for its allocated memory.
struct Scratch {
  std::string name;
  std::string bytes;
  QuickReader quick;
};

void readOne(const TradeFileEntry& file, const FileBytesReader& read, Scratch& scratch,
             FileOutcome& outcome) {
  outcome.reason.clear();
  const Result<std::size_t> bytes = read(file, scratch.bytes);
  outcome.read = bytes.ok();
  if (!outcome.read) outcome.reason = bytes.refusal();
  if (outcome.read) {
    scratch.name.clear();
    file.appendName(scratch.name);
    readTradeFileInto(scratch.name, scratch.bytes, outcome.reading, scratch.quick);
  } else {
    // mutate: equivalent remove: an unread file's reading is never looked at: everything that takes
    //   an outcome checks `read` first
    outcome.reading = FileTrades{};
  }
}

class Pool {
 public:
  Pool(const std::vector<TradeFileEntry>& files, const FileBytesReader& read, unsigned jobs)
      : files_(files),
        read_(read),
        runs_((files.size() + kRunFiles - 1) / kRunFiles),
        slots_(std::min<std::size_t>(runs_, kRunsPerJob * jobs)) {
    const std::size_t threads = std::min<std::size_t>(jobs, runs_);
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
  }

  ~Pool() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    space_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  bool handOn(const std::function<bool(std::size_t, FileOutcome&)>& take) {
    for (std::size_t run = 0; run < runs_; ++run) {
      Slot& slot = slots_[run % slots_.size()];
      {
        std::unique_lock lock(mutex_);
        filled_.wait(lock, [&] { return slot.ready || failure_; });
        if (failure_) std::rethrow_exception(failure_);
      }
      const std::size_t first = run * kRunFiles;
      for (std::size_t i = 0; i < slot.outcomes.size(); ++i) {
        if (!take(first + i, slot.outcomes[i])) return false;
      }
      {
        std::lock_guard lock(mutex_);
        slot.ready = false;
        ++handedOn_;
      }
      space_.notify_all();
    }
    return true;
  }

 private:
  struct Slot {
    std::vector<FileOutcome> outcomes;
    bool ready = false;
  };

  void work() {
    Scratch scratch;
    for (;;) {
      std::size_t run = 0;
      {
        std::unique_lock lock(mutex_);
        space_.wait(lock,
                    [&] { return stop_ || next_ >= runs_ || next_ < handedOn_ + slots_.size(); });
        if (stop_ || next_ >= runs_) return;
        run = next_++;
      }
      Slot& slot = slots_[run % slots_.size()];
      const std::size_t first = run * kRunFiles;
      const std::size_t count = std::min(kRunFiles, files_.size() - first);
      try {
        slot.outcomes.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
          readOne(files_[first + i], read_, scratch, slot.outcomes[i]);
        }
      } catch (...) {
        std::lock_guard lock(mutex_);
        if (!failure_) failure_ = std::current_exception();
        stop_ = true;
        filled_.notify_all();
        space_.notify_all();
        return;
      }
      {
        std::lock_guard lock(mutex_);
        slot.ready = true;
      }
      filled_.notify_one();
    }
  }

  const std::vector<TradeFileEntry>& files_;
  const FileBytesReader& read_;
  const std::size_t runs_;
  std::vector<Slot> slots_;
  std::mutex mutex_;
  std::condition_variable filled_;  // a slot became ready
  std::condition_variable space_;   // a slot was delivered, or the pool stops
  std::size_t next_ = 0;            // the next run a thread takes
  std::size_t handedOn_ = 0;        // runs delivered so far
  bool stop_ = false;
  std::exception_ptr failure_;
  std::vector<std::thread> threads_;  // last: they start once the rest is set
};

}  // namespace

// mutate: equivalent constant: no job and one job both read on the calling thread
unsigned defaultJobs() { return std::max(1u, std::thread::hardware_concurrency()); }

void readFilesInOrder(const std::vector<TradeFileEntry>& files, const FileBytesReader& read,
                      unsigned jobs,
                      const std::function<bool(std::size_t index, FileOutcome& outcome)>& take) {
  // mutate: equivalent relational: one job on a thread of a pool delivers the same outcomes, in the
  //   same order, as the calling thread reading alone; a single file read by a pool is delivered as
  //   the calling thread would hand it on
  if (jobs <= 1 || files.size() <= 1) {
    Scratch scratch;
    FileOutcome outcome;
    for (std::size_t i = 0; i < files.size(); ++i) {
      readOne(files[i], read, scratch, outcome);
      if (!take(i, outcome)) return;
    }
    return;
  }
  Pool pool(files, read, jobs);
  pool.handOn(take);
}

}  // namespace barterquill::trades
