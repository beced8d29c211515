// The plan a scan leaves for the sync: everything the sync will do, with
// relative paths ("/" between components) below the two roots.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vellamir::scan {

enum class PlanAction : uint8_t { kCopy = 0, kUpdate = 1, kVerify = 2, kDelete = 3, kMove = 4 };
enum class PlanReason : uint8_t { kNew = 0, kSize = 1, kMtime = 2, kType = 3, kExtra = 4, kCase = 5, kMoved = 6 };

struct FileDelete {
  std::string path;
  bool counts_as_update = false;  // a source folder takes the file's place
};

struct FolderDelete {
  std::string path;
  uint64_t files = 0;             // files listed inside, at all depths
  uint64_t dirs = 0;              // folders listed inside, at all depths
  bool replaced_by_file = false;  // a source file takes the folder's place
};

struct CaseFix {
  std::string current_path;       // the target's spelling
  std::string wanted_path;        // the source's spelling
  bool counts_as_update = false;  // no transfer accompanies the rename
};

struct Transfer {
  std::string source_path;
  std::string target_path;
  uint64_t size = 0;
  PlanAction action = PlanAction::kCopy;  // copy, update or verify
};

// A target file that the source has at another place: renamed there
// instead of copied again and deleted.
struct FileMove {
  std::string from;  // the target's path
  std::string to;    // the source's path
  uint64_t size = 0;
};

// A target folder whose every file the source has below one new folder, at
// the same places: renamed there in one step. Its files are also in
// `StoredPlan::moves`, for when the folder cannot be renamed.
struct FolderMove {
  std::string from;  // the target's path
  std::string to;    // the source's path
  uint64_t files = 0;
  uint64_t bytes = 0;
};

struct StoredPlan {
  std::string source_root;
  std::string target_root;
  std::vector<std::string> scope_folders;
  bool include_root_files = true;
  std::vector<FileDelete> file_deletes;
  std::vector<FolderDelete> folder_deletes;
  std::vector<CaseFix> case_fixes;
  std::vector<std::string> folders_to_create;
  std::vector<Transfer> transfers;
  std::vector<FolderMove> folder_moves;  // done before everything else
  std::vector<FileMove> moves;           // then these, but for those in a folder moved
  bool fold_case = true;
};

}  // namespace vellamir::scan
