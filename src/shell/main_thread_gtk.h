// Running work on the GTK main thread, where every toolkit and web-view
// call must happen, from any thread.
#pragma once

#include <functional>
#include <future>

namespace vellamir::shell {

// Queues `work` for the main loop. Work posted from one thread runs in the
// order it was posted. Safe from any thread.
void post_to_main(std::function<void()> work);

bool on_main_thread();

// Runs `work` on the main thread and waits for its value. Never call it
// from the main thread's own callbacks with work that waits in turn.
template <typename T>
T run_on_main_and_wait(std::function<T()> work) {
  if (on_main_thread()) return work();
  auto task = std::make_shared<std::packaged_task<T()>>(std::move(work));
  auto result = task->get_future();
  post_to_main([task] { (*task)(); });
  return result.get();
}

}  // namespace vellamir::shell
