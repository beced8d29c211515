/*
 * Builds the short texts that show counts, sizes, times and percentages. The public functions pick
 * a unit or layout and leave digits to the helpers: fixed rounds and trims, group_thousands adds
 * commas. Unusable numbers such as NaN are caught before any conversion to an integer. The width
 * functions count UTF-8 code points, not bytes.
 */
#include "cli/text_format.h"

#include <cmath>
#include <cstdio>
#include <iterator>

namespace vellamir::cli {

namespace {

// Half away from zero at `decimals` places, trailing zeros dropped.
std::string fixed(double value, int decimals) {
  double scale = std::pow(10.0, decimals);
  // Rounded here because printf alone may round a tie to even: 2.5 with no decimals becomes "3",
  // not "2".
  double rounded = std::round(value * scale) / scale;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, rounded);
  std::string text = buffer;
  // Only digits after a point are trimmed; without this check "10" would become "1".
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  return text;
}

// Thousands separators in the integer part of a plain decimal text.
std::string group_thousands(const std::string& text) {
  size_t end = text.find('.');
  if (end == std::string::npos) end = text.size();
  std::string out;
  for (size_t i = 0; i < end; ++i) {
    // A comma goes where the digits left are a multiple of three: in "1234567" before index 1 (6
    // left) and index 4 (3 left).
    if (i > 0 && (end - i) % 3 == 0) out += ',';
    out += text[i];
  }
  return out + text.substr(end);
}

std::string two_digits(long value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02ld", value);
  return buffer;
}

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

std::string format_integer(uint64_t value) { return group_thousands(std::to_string(value)); }

std::string counted(uint64_t count, std::string_view word, std::string_view plural) {
  std::string out = format_integer(count) + " ";
  if (count == 1) return out + std::string(word);
  return out + (plural.empty() ? std::string(word) + "s" : std::string(plural));
}

std::string format_size(double bytes) {
  if (!std::isfinite(bytes) || bytes <= 0) return "0 B";
  static const char* const kUnits[] = {"B", "KB", "MB", "GB", "TB", "PB"};
  size_t unit = 0;
  // The unit is chosen before rounding, so 1048575 bytes stay in KB and show as "1,024 KB". PB is
  // the last unit, and larger values just grow.
  while (bytes >= 1024 && unit + 1 < std::size(kUnits)) {
    bytes /= 1024;
    ++unit;
  }
  if (unit == 0) return group_thousands(fixed(bytes, 3)) + " B";
  return group_thousands(fixed(bytes, bytes < 10 ? 2 : 1)) + " " + kUnits[unit];
}

std::string format_rate(double bytes_per_sec) { return format_size(bytes_per_sec) + "/s"; }

std::string format_duration_secs(double seconds) {
  // Rounded to whole seconds before splitting, so 59.6 gives "1m 00s" and never "60s".
  long s = std::isfinite(seconds) && seconds > 0 ? std::lround(seconds) : 0;
  if (s < 60) return std::to_string(s) + "s";
  if (s < 3600) return std::to_string(s / 60) + "m " + two_digits(s % 60) + "s";
  return std::to_string(s / 3600) + "h " + two_digits(s / 60 % 60) + "m";
}

std::string format_duration_ms(double ms) {
  if (!std::isfinite(ms) || ms < 0) return "\u2013";
  if (ms < 1000) return fixed(ms, 0) + " ms";
  if (ms < 10000) return fixed(ms / 1000, 1) + "s";
  return format_duration_secs(ms / 1000);
}

std::string format_time_left(std::optional<double> seconds) {
  if (!seconds || !std::isfinite(*seconds)) return "calculating\u2026";
  // 356400 is 99 * 3600, so exactly 99 hours still prints as "99h 00m".
  if (*seconds > 356400) return ">99h";
  return format_duration_secs(*seconds);
}

std::string format_percent(double fraction) {
  // Rounding down keeps 100% from showing before the work is complete.
  double percent = std::isfinite(fraction) ? std::floor(fraction * 100) : 0;
  if (percent < 0) percent = 0;
  if (percent > 100) percent = 100;
  return std::to_string(static_cast<int>(percent)) + "%";
}

size_t text_width(std::string_view text) {
  size_t width = 0;
  for (unsigned char c : text) width += is_continuation(c) ? 0 : 1;
  return width;
}

std::string keep_end(std::string_view text, size_t columns) {
  size_t width = text_width(text);
  if (width <= columns) return std::string(text);
  if (columns == 0) return {};
  // Skip code points from the front until the rest plus "…" fits.
  size_t drop = width - (columns - 1);
  size_t pos = 0;
  while (drop > 0 && pos < text.size()) {
    ++pos;
    while (pos < text.size() && is_continuation(static_cast<unsigned char>(text[pos]))) ++pos;
    --drop;
  }
  return "\u2026" + std::string(text.substr(pos));
}

}  // namespace vellamir::cli
