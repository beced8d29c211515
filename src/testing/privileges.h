// Makes permission bits count for a test that runs as root.
#pragma once

namespace vellamir::testing {

// Root ignores permission bits. While this object lives, the calling
// thread's effective capabilities lack CAP_DAC_OVERRIDE and
// CAP_DAC_READ_SEARCH, so unreadable and unwritable entries behave as they
// do for a normal user. For an unprivileged user it changes nothing.
// Capabilities are per thread: work done on other threads (a thread pool)
// keeps them, so such tests run their work on this thread, or use
// drop_dac_capabilities_for_process() in a child process.
class ScopedNoDacOverride {
 public:
  ScopedNoDacOverride();
  ~ScopedNoDacOverride();
  ScopedNoDacOverride(const ScopedNoDacOverride&) = delete;
  ScopedNoDacOverride& operator=(const ScopedNoDacOverride&) = delete;

 private:
  bool changed_ = false;
};

// Drops the two capabilities from the bounding, permitted and effective
// sets of every thread created afterwards by this process (for a forked
// child). Returns false on failure.
bool drop_dac_capabilities_for_process();

// True when permission bits are enforced for this thread now (a quick
// probe: an unreadable file really cannot be read). Always false on
// Windows, which has none.
bool permission_bits_enforced();

// Ends a test that stands on POSIX permission bits with a skip line on
// Windows (whose tests make entries unreadable by holding them open
// without sharing instead).
#ifdef _WIN32
#define VELLAMIR_SKIP_WITHOUT_PERMISSION_BITS() \
  GTEST_SKIP() << "POSIX permission bits; on Windows an entry held open without sharing stands in (fsutil tests)"
#else
#define VELLAMIR_SKIP_WITHOUT_PERMISSION_BITS() (void)0
#endif

}  // namespace vellamir::testing
