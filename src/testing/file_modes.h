// What tests do to entries beyond what the platform layer offers: set and
// read permission bits and times, make a pipe, give a folder a default ACL.
#pragma once

#include <cstdint>
#include <string>

namespace vellamir::testing {

// Sets the permission bits of `path` (following a link); false on failure.
bool set_mode(const std::string& path, uint32_t mode);
// The permission bits of `path` itself, or 0xffffffff when it is missing.
uint32_t mode_of(const std::string& path);
// The last-write time of `path` itself in whole seconds since 1970, or -1.
int64_t mtime_of(const std::string& path);
// Sets both times of `path` itself to `seconds` since 1970; false on failure.
bool set_times(const std::string& path, int64_t seconds);

// Makes a named pipe at `path`; false on failure.
bool make_pipe(const std::string& path);
bool is_pipe(const std::string& path);

// Gives `folder` the default ACL user::rwx group::r-x other::---, so new
// files there lose every bit for others whatever the umask says. Empty, or
// why that is not possible on this file system.
std::string set_default_acl_without_others(const std::string& folder);

}  // namespace vellamir::testing
