#include "scan/scan_pool.h"

#include <exception>
#include <future>

#include <tbb/global_control.h>
#include <tbb/task_arena.h>
#include <tbb/task_scheduler_observer.h>

#include "fsutil/thread_name.h"
#include "scan/worker_threads.h"

namespace vellamir::scan {

namespace {

// oneTBB fixes its workers' stack size when its thread market is first
// created, so the setting must be in place before any arena exists. Kept for
// the life of the process (never destroyed: workers may outlive static
// destruction).
tbb::global_control* const kStackSize = new tbb::global_control(tbb::global_control::thread_stack_size, kPoolStackSize);

// The market hands out as many workers as the largest pool may have (the
// limit counts a waiting caller as one); each arena's own concurrency keeps
// its pool to n threads. One limit for the life of the process: a limit set
// and lifted around each pool made the market now and then lose an
// arena's request for workers (seen under Wine), and the enqueued work of
// the next pool never started.
tbb::global_control* const kWorkerLimit =
    new tbb::global_control(tbb::global_control::max_allowed_parallelism, kMaxWorkerThreads + 1);

class ThreadNamer : public tbb::task_scheduler_observer {
 public:
  ThreadNamer(tbb::task_arena& arena, std::string prefix, ScanPool::ThreadHook hook)
      : tbb::task_scheduler_observer(arena), prefix_(std::move(prefix)), hook_(std::move(hook)) {
    observe(true);
  }
  ~ThreadNamer() override { observe(false); }

  void on_scheduler_entry(bool) override {
    fs::set_current_thread_name(prefix_ + std::to_string(pool_thread_index()));
    if (hook_) hook_(true);
  }
  void on_scheduler_exit(bool) override {
    if (hook_) hook_(false);
  }

 private:
  std::string prefix_;
  ScanPool::ThreadHook hook_;
};

}  // namespace

struct ScanPool::Impl {
  tbb::task_arena arena;
  ThreadNamer namer;

  Impl(unsigned n, const std::string& label, ThreadHook hook)
      : arena(static_cast<int>(n), /*reserved_for_masters=*/0),
        namer((arena.initialize(), arena), "vellamir-" + label + "-", std::move(hook)) {}
};

ScanPool::ScanPool(unsigned threads, std::unique_ptr<Impl> impl) : threads_(threads), impl_(std::move(impl)) {}

ScanPool::~ScanPool() = default;

Result<std::unique_ptr<ScanPool>, std::string> ScanPool::start(unsigned threads, std::string label, ThreadHook hook) {
  (void)kStackSize;
  (void)kWorkerLimit;
  unsigned n = clamp_worker_threads(threads);
  try {
    auto impl = std::make_unique<Impl>(n, label, std::move(hook));
    return std::unique_ptr<ScanPool>(new ScanPool(n, std::move(impl)));
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
}

void ScanPool::run(const std::function<void()>& work) {
  std::promise<void> done;
  auto finished = done.get_future();
  // Enqueued, not executed: the caller takes no slot, so the work runs on
  // the pool's own n threads.
  impl_->arena.enqueue([&] {
    try {
      work();
      done.set_value();
    } catch (...) {
      done.set_exception(std::current_exception());
    }
  });
  finished.get();
}

int pool_thread_index() {
  int index = tbb::this_task_arena::current_thread_index();
  if (index < 0) return -1;
  // An arena of one thread still has two slots (the first kept for a caller
  // that joins); its one worker sits in the second.
  int threads = tbb::this_task_arena::max_concurrency();
  return index < threads ? index : threads - 1;
}

}  // namespace vellamir::scan
