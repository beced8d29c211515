/*
 * Edits the capability sets with raw capget and capset calls so that permission bits apply to
 * root. The scoped class clears only the effective bits and can raise them again from the
 * permitted set, while the process-wide function clears the permitted bits too, which makes the
 * drop lasting. permission_bits_enforced() checks the outcome on a real file.
 */
#include "testing/privileges.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace vellamir::testing {

namespace {

// Both capability numbers are below 32, so changing data[0] is enough.
constexpr unsigned kDacBits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

// Version 3 splits each set into two 32-bit words, so the kernel fills two data elements.
bool read_caps(__user_cap_header_struct& header, __user_cap_data_struct (&data)[2]) {
  header.version = _LINUX_CAPABILITY_VERSION_3;
  header.pid = 0;  // this thread
  return ::syscall(SYS_capget, &header, data) == 0;
}

bool set_effective(bool on) {
  __user_cap_header_struct header{};
  __user_cap_data_struct data[2]{};
  if (!read_caps(header, data)) return false;
  if (on) {
    // The kernel refuses effective bits that are not permitted, hence the mask.
    data[0].effective |= (data[0].permitted & kDacBits);
  } else {
    data[0].effective &= ~kDacBits;
  }
  return ::syscall(SYS_capset, &header, data) == 0;
}

}  // namespace

ScopedNoDacOverride::ScopedNoDacOverride() {
  __user_cap_header_struct header{};
  __user_cap_data_struct data[2]{};
  // If neither bit was effective, changed_ stays false and the destructor raises nothing.
  if (read_caps(header, data) && (data[0].effective & kDacBits)) {
    changed_ = set_effective(false);
  }
}

ScopedNoDacOverride::~ScopedNoDacOverride() {
  if (changed_) set_effective(true);
}

bool drop_dac_capabilities_for_process() {
  ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
  ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
  __user_cap_header_struct header{};
  __user_cap_data_struct data[2]{};
  if (!read_caps(header, data)) return false;
  data[0].effective &= ~kDacBits;
  data[0].permitted &= ~kDacBits;
  data[0].inheritable &= ~kDacBits;
  return ::syscall(SYS_capset, &header, data) == 0;
}

bool permission_bits_enforced() {
  char path[] = "/tmp/vellamir-probe-XXXXXX";
  int fd = ::mkstemp(path);
  if (fd < 0) return false;
  ::close(fd);
  ::chmod(path, 0);
  // Mode 0 denies the owner as well, so opening succeeds only for a thread that bypasses
  // permission bits.
  int probe = ::open(path, O_RDONLY);
  bool enforced = probe < 0;
  if (probe >= 0) ::close(probe);
  ::unlink(path);
  return enforced;
}

}  // namespace vellamir::testing
