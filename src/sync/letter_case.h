// Letter-case fixes: renames a target entry to the spelling the source
// uses, through a temporary name so that it works where names compare
// without regard to case.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

#include "scan/stored_plan.h"
#include "sync/run_state.h"

namespace vellamir::sync {

// Keys (wanted_path, lower-cased when the plan folds case) of the case
// fixes that failed or were skipped in this run; a fix below one of them is
// skipped without a message. One set per run's case-fix phase.
using FailedRenameSet = std::unordered_set<std::string>;

// Runs one case fix: guards, the two renames (undoing the first when the
// second fails), counters and the error under wanted_path. Called in plan
// order on one thread.
void fix_letter_case(const scan::StoredPlan& plan, RunState& state, FailedRenameSet& failed, const scan::CaseFix& fix);

}  // namespace vellamir::sync
