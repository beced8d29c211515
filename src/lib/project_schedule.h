// A saved project's schedule, as the window stores it in the project's
// record (the optional `schedule` field; absent means off):
//   {"kind": "off" | "daily" | "hours" | "login",
//    "time": "HH:MM"          (daily),
//    "everyHours": N          (hours: 1, 2, 3, 4, 6, 8 or 12),
//    "onlyWhenTargetPresent": bool}
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace vellamir {

struct ProjectSchedule {
  enum class Kind : uint8_t { kOff, kDaily, kHours, kLogin };
  Kind kind = Kind::kOff;
  int hour = 0;  // daily
  int minute = 0;
  int every_hours = 0;  // hours
  // A target that is not there (a drive not mounted) skips the run.
  bool only_when_target_present = false;

  bool operator==(const ProjectSchedule&) const = default;
};

// Intervals that divide the day evenly, so the runs keep their spacing
// across midnight.
inline constexpr int kScheduleHours[] = {1, 2, 3, 4, 6, 8, 12};

// The schedule in `value`, or the sentence that says what is wrong with it
// ("The time 25:00 is not a time of day (00:00 to 23:59).").
Result<ProjectSchedule, std::string> parse_schedule(const nlohmann::ordered_json& value);
nlohmann::ordered_json schedule_to_json(const ProjectSchedule& schedule);

}  // namespace vellamir
