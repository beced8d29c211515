// Windows has no permission bits to enforce: entries are made unreadable
// there by holding them open without sharing, and the POSIX cases skip.
#include "testing/privileges.h"

namespace vellamir::testing {

ScopedNoDacOverride::ScopedNoDacOverride() = default;
ScopedNoDacOverride::~ScopedNoDacOverride() = default;

bool drop_dac_capabilities_for_process() { return false; }

bool permission_bits_enforced() { return false; }

}  // namespace vellamir::testing
