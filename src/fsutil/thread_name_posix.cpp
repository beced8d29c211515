/*
 * Sets and reads the calling thread's name and reads its stack size. Names are cut to 15 bytes
 * first because pthread_setname_np refuses longer ones instead of shortening them.
 */
#include "fsutil/thread_name.h"

#include <pthread.h>

namespace vellamir::fs {

void set_current_thread_name(const std::string& name) {
  std::string shortened = name.substr(0, 15);
  ::pthread_setname_np(::pthread_self(), shortened.c_str());
}

std::string current_thread_name() {
  char buffer[64] = {};
  if (::pthread_getname_np(::pthread_self(), buffer, sizeof buffer) != 0) return "";
  return buffer;
}

size_t current_thread_stack_size() {
  pthread_attr_t attr;
  // Only a successful call leaves attributes to destroy.
  if (::pthread_getattr_np(::pthread_self(), &attr) != 0) return 0;
  size_t size = 0;
  if (::pthread_attr_getstacksize(&attr, &size) != 0) size = 0;
  ::pthread_attr_destroy(&attr);
  return size;
}

}  // namespace vellamir::fs
