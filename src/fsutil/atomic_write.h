// Whole-file reads and writes for small files the user cannot afford to
// lose, such as the settings file: a write either replaces the file
// completely or leaves it as it was, and a copy or a move to a new name
// never overwrites anything that exists.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "fsutil/result.h"

namespace vellamir::fs {

// The whole content of a regular file. Anything else is refused without
// waiting on it: a folder with "Is a directory", a pipe, a device or a
// socket with OsError::kNotRegularFile (a pipe without a writer would
// block the reader forever).
Result<std::string> read_file(const std::string& path);

// The steps of write_file_atomically, in the order they run.
enum class WriteStep : uint8_t {
  kCreateTemp,    // create a new temporary file beside the target
  kWriteContent,  // write the content into it
  kSyncFile,      // flush it to the disk
  kCloseFile,
  kRename,      // rename it over the target
  kSyncFolder,  // flush the folder so the rename survives a power loss
};
inline constexpr WriteStep kWriteSteps[] = {WriteStep::kCreateTemp, WriteStep::kWriteContent, WriteStep::kSyncFile,
                                            WriteStep::kCloseFile,  WriteStep::kRename,       WriteStep::kSyncFolder};
const char* write_step_name(WriteStep step);

// Called before each step. An error makes the step fail as if the system
// had failed it; tests also end the process there to act out a crash.
using WriteFaults = std::function<std::optional<OsError>(WriteStep)>;

// Replaces the file at `path` with `content`: a temporary file in the same
// folder (always a new name), the content, fsync, rename over `path`, fsync
// of the folder. Until the rename the old file is untouched, so a crash at
// any moment leaves the old or the new file. A failure removes the
// temporary file. The new file keeps the permission bits of the old one.
Status write_file_atomically(const std::string& path, std::string_view content, const WriteFaults& faults = {});

// Creates the folder `path` and its missing parents with `mode` (less the
// umask). An existing folder is success.
Status create_folders(const std::string& path, uint32_t mode);

// Copies the content, permission bits and last-write time of the regular
// file `from` (anything else is refused as read_file refuses it) into a new
// file `to`. Fails with "File exists" when anything,
// even a dangling link, is at `to`; a failed copy removes what it wrote.
Status copy_to_new_file(const std::string& from, const std::string& to);

// Renames `from` to `to`, failing with "File exists" when anything is at
// `to` (a plain rename would replace it).
Status rename_to_new_name(const std::string& from, const std::string& to);

}  // namespace vellamir::fs
