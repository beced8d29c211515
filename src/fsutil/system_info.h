// Facts about the machine and this process.
#pragma once

#include <cstdint>

namespace vellamir::fs {

// The logical processors this process may run on; 0 when the system does
// not say.
unsigned processor_count();
uint32_t process_id();

}  // namespace vellamir::fs
