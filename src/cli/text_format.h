// Numbers, sizes, rates and durations written the way the application's
// interface writes them (English conventions whatever the locale).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vellamir::cli {

// 1234567 -> "1,234,567"
std::string format_integer(uint64_t value);
// "1 file", "0 files", "12,480 files"; `plural` defaults to word + "s".
std::string counted(uint64_t count, std::string_view word, std::string_view plural = {});
// Binary units B..PB: 1536 -> "1.5 KB", 5000000000 -> "4.66 GB", 1023 -> "1,023 B".
std::string format_size(double bytes);
// The size followed by "/s".
std::string format_rate(double bytes_per_sec);
// 59 -> "59s", 61 -> "1m 01s", 3725 -> "1h 02m".
std::string format_duration_secs(double seconds);
// 850 -> "850 ms", 1500 -> "1.5s", then the seconds rule.
std::string format_duration_ms(double ms);
// "calculating…" without an estimate, ">99h" above 99 hours.
std::string format_time_left(std::optional<double> seconds);
// A fraction as a whole percent, rounded down and clamped: 0.999 -> "99%".
std::string format_percent(double fraction);

// The text cut to at most `columns` characters (code points), keeping its
// end and marking the cut with "…" at the start.
std::string keep_end(std::string_view text, size_t columns);
// Code points in UTF-8 text.
size_t text_width(std::string_view text);

}  // namespace vellamir::cli
