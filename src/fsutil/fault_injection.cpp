/*
 * Keeps one process-wide hook that injected_fault() consults. ScopedFaultHook puts a heap copy
 * into g_hook, and its destructor takes it out and deletes it, so no operation may still be
 * running the hook by then.
 */
#include "fsutil/fault_injection.h"

#include <atomic>
#include <cassert>

namespace vellamir::fs {

namespace {

std::atomic<FaultHook*> g_hook{nullptr};

}  // namespace

ScopedFaultHook::ScopedFaultHook(FaultHook hook) {
  auto* installed = new FaultHook(std::move(hook));
  FaultHook* expected = nullptr;
  // Done outside the assert, whose expression is not evaluated when NDEBUG is set.
  bool free_slot = g_hook.compare_exchange_strong(expected, installed);
  assert(free_slot && "one fault hook at a time");
  (void)free_slot;
}

ScopedFaultHook::~ScopedFaultHook() { delete g_hook.exchange(nullptr); }

Fault injected_fault(FsOp op, std::string_view name) {
  FaultHook* hook = g_hook.load(std::memory_order_acquire);
  if (hook == nullptr) return std::nullopt;
  return (*hook)(op, name);
}

}  // namespace vellamir::fs
