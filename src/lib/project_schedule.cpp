/*
 * Converts a project's schedule between its JSON record and ProjectSchedule. Reading checks the
 * kind first, then the flag shared by the kinds, then the one field the kind needs, and stops at
 * the first problem with a sentence for the user. Writing emits just the fields that the kind
 * uses, so a schedule that was read can be written back and read again to the same value.
 */
#include "lib/project_schedule.h"

#include <algorithm>
#include <cstdio>

namespace vellamir {

namespace {

using Json = nlohmann::ordered_json;

// "HH:MM" with two digits each; false for anything else.
bool read_time(const std::string& text, int& hour, int& minute) {
  // Checks the shape before the digits, so the indexes below stay inside the text; hour and minute
  // are left untouched on failure.
  if (text.size() != 5 || text[2] != ':') return false;
  for (size_t i : {0u, 1u, 3u, 4u})
    if (text[i] < '0' || text[i] > '9') return false;
  // The range is not checked here: "24:00" gives 24 and 0 and returns true, and parse_schedule
  // then refuses it.
  hour = (text[0] - '0') * 10 + (text[1] - '0');
  minute = (text[3] - '0') * 10 + (text[4] - '0');
  return true;
}

std::string hours_list() {
  std::string out;
  for (size_t i = 0; i < std::size(kScheduleHours); ++i) {
    // The last entry is joined with " or ", the ones before it with a comma: "1, 2, 3, 4, 6, 8 or
    // 12".
    if (i > 0) out += i + 1 == std::size(kScheduleHours) ? " or " : ", ";
    out += std::to_string(kScheduleHours[i]);
  }
  return out;
}

}  // namespace

Result<ProjectSchedule, std::string> parse_schedule(const Json& value) {
  ProjectSchedule schedule;
  // A null schedule is the default one, kind off, and not an error.
  if (value.is_null()) return schedule;
  if (!value.is_object()) return std::string("The schedule is not an object.");
  auto kind = value.find("kind");
  if (kind == value.end() || !kind->is_string())
    return std::string("The schedule has no kind (\"off\", \"daily\", \"hours\" or \"login\").");
  const std::string& name = kind->get_ref<const std::string&>();
  // Read before the kind is told apart, so a wrong type here is an error even for "off" or
  // "login". Null counts as absent.
  auto present = value.find("onlyWhenTargetPresent");
  if (present != value.end() && !present->is_null()) {
    if (!present->is_boolean()) return std::string("onlyWhenTargetPresent must be true or false.");
    schedule.only_when_target_present = present->get<bool>();
  }
  if (name == "off") {
    schedule.kind = ProjectSchedule::Kind::kOff;
  } else if (name == "login") {
    schedule.kind = ProjectSchedule::Kind::kLogin;
  } else if (name == "daily") {
    schedule.kind = ProjectSchedule::Kind::kDaily;
    auto time = value.find("time");
    if (time == value.end() || !time->is_string()) return std::string("A daily schedule needs a time of day as HH:MM.");
    const std::string& text = time->get_ref<const std::string&>();
    if (!read_time(text, schedule.hour, schedule.minute)) return "The time \"" + text + "\" is not written as HH:MM.";
    if (schedule.hour > 23 || schedule.minute > 59)
      return "The time " + text + " is not a time of day (00:00 to 23:59).";
  } else if (name == "hours") {
    schedule.kind = ProjectSchedule::Kind::kHours;
    auto every = value.find("everyHours");
    // A number written as 6.0 is a float to the JSON library, so it is refused although its value
    // is whole.
    const bool whole = every != value.end() && every->is_number_integer();
    const int64_t n = whole ? every->get<int64_t>() : 0;
    // When the value isn't whole, n is a mere placeholder, so this flag has to be tested too. The
    // message quotes the value as JSON, or ends after "hours" when the field is missing.
    if (!whole || std::find(std::begin(kScheduleHours), std::end(kScheduleHours), n) == std::end(kScheduleHours))
      return "The schedule runs every " + hours_list() + " hours" +
             (every == value.end() ? std::string(".") : ", not every " + every->dump() + ".");
    schedule.every_hours = static_cast<int>(n);
  } else {
    return "The schedule kind \"" + name + "\" is not one of \"off\", \"daily\", \"hours\" or \"login\".";
  }
  return schedule;
}

Json schedule_to_json(const ProjectSchedule& schedule) {
  Json out = Json::object();
  switch (schedule.kind) {
    case ProjectSchedule::Kind::kOff:
      out["kind"] = "off";
      break;
    case ProjectSchedule::Kind::kLogin:
      out["kind"] = "login";
      break;
    case ProjectSchedule::Kind::kDaily: {
      char time[8];
      // The padding gives the two digits that read_time insists on: 7 and 5 become "07:05".
      std::snprintf(time, sizeof time, "%02d:%02d", schedule.hour, schedule.minute);
      out["kind"] = "daily";
      out["time"] = time;
      break;
    }
    case ProjectSchedule::Kind::kHours:
      out["kind"] = "hours";
      out["everyHours"] = schedule.every_hours;
      break;
  }
  out["onlyWhenTargetPresent"] = schedule.only_when_target_present;
  return out;
}

}  // namespace vellamir
