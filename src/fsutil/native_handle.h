// The system's handle of an open file or folder, as the platform layer
// keeps it.
#pragma once

namespace vellamir::fs {

#ifdef _WIN32
using NativeHandle = void*;  // a HANDLE; null when closed
inline constexpr NativeHandle kNoHandle = nullptr;
#else
using NativeHandle = int;  // a file descriptor
inline constexpr NativeHandle kNoHandle = -1;
#endif

}  // namespace vellamir::fs
