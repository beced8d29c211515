// Naming and inspecting the calling thread (for worker pools).
#pragma once

#include <cstddef>
#include <string>

namespace vellamir::fs {

// Names the calling thread as tools show it; the system keeps at most 15
// bytes. Failures are ignored: a name is a courtesy.
void set_current_thread_name(const std::string& name);
std::string current_thread_name();

// The calling thread's stack size in bytes; 0 when the system does not say.
size_t current_thread_stack_size();

}  // namespace vellamir::fs
