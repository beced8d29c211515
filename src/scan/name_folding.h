// Names that a drive holds as one. Windows drives (exFAT, NTFS, FAT)
// compare names by upper-casing them, so names whose keys (lower-cased)
// differ can still be one name there: "οδος.txt" and "οδοσ.txt" (final and
// medial sigma), "ſ.txt" and "s.txt". Both such names are left out of a
// plan, as names that differ only in letter case are.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace vellamir::scan {

// Groups names so that two names share a group when their keys are equal,
// when their full case foldings are equal, or when their simple upper-case
// mappings are equal (and through any chain of such pairs). `keys[i]` is
// the key of `names[i]`. Returns for each name the index of the first name
// of its group; a name alone keeps its own index.
std::vector<uint32_t> name_fold_groups(const std::vector<std::string_view>& names,
                                       const std::vector<std::string_view>& keys);

}  // namespace vellamir::scan
