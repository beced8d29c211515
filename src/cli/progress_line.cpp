/*
 * Turns the core's JSON progress records into one line of terminal text and rewrites that line in
 * place. Both line builders read numbers through a lenient helper, so a missing or non-numeric
 * field counts as 0, and both pass their text through `fit`, which holds it to one column less
 * than the terminal. LiveLine prints what it is handed without measuring it, so a caller has to
 * pass the current column count to the builder first. Its mutex covers the output and the shown
 * flag together.
 */
#include "cli/progress_line.h"

#include "cli/text_format.h"
#include "sync/sync_progress.h"

namespace vellamir::cli {

namespace {

double num(const nlohmann::ordered_json& p, const char* key) {
  auto it = p.find(key);
  return it != p.end() && it->is_number() ? it->get<double>() : 0.0;
}

// `head` then as much of `file` as fits, cut at its beginning.
std::string fit(std::string head, const nlohmann::ordered_json& file, size_t columns) {
  // The last column stays free so the line does not wrap: 80 columns give a limit of 79, and a
  // width of 0 or 1 still gives 1.
  size_t limit = columns > 1 ? columns - 1 : 1;
  if (file.is_string()) {
    // The 2 is the gap before the file name. With a limit of 79 and a head 40 wide, the name gets
    // 37 columns.
    size_t used = text_width(head) + 2;
    if (used < limit) head += "  " + keep_end(file.get<std::string>(), limit - used);
  }
  if (text_width(head) > limit) {
    // Too narrow even for the numbers: keep their start, which says most.
    std::string cut;
    size_t width = 0;
    for (size_t i = 0; i < head.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(head[i]);
      // Bytes of the form 10xxxxxx continue a UTF-8 character and add no width, so the cut falls
      // between characters and never inside one.
      if ((c & 0xC0) != 0x80 && ++width > limit) break;
      cut += head[i];
    }
    head = cut;
  }
  return head;
}

}  // namespace

std::string sync_progress_line(const nlohmann::ordered_json& p, size_t columns) {
  std::string phase = p.value("phase", "");
  if (phase == "finalizing") {
    auto flushing = p.find("flushing");
    if (flushing == p.end() || !flushing->is_boolean() || !flushing->get<bool>())
      return fit("Finishing\u2026", nullptr, columns);
    // A slow drive takes a while here: say why nothing moves but the clock.
    // The clock first: the sentence fits 80 columns beside it, and a
    // narrower terminal loses its end, not the moving part.
    return fit(format_duration_ms(num(p, "elapsedMs")) +
                   "  Writing everything to the drive \u2014 safe to remove it when this finishes",
               nullptr, columns);
  }
  auto file = p.find("currentFile");
  const nlohmann::ordered_json& current = file == p.end() ? nlohmann::ordered_json() : *file;
  if (phase == "deleting") {
    double done = num(p, "deleteDone"), total = num(p, "deleteTotal");
    // A total of 0 shows as 100% instead of dividing by zero.
    std::string head = "Deleting " + format_percent(total > 0 ? done / total : 1.0) + "  " +
                       format_integer(static_cast<uint64_t>(done)) + " of " +
                       format_integer(static_cast<uint64_t>(total));
    return fit(head, current, columns);
  }
  // Every file adds a fixed cost to its bytes, so a run of many tiny or empty files still moves
  // the percentage. The sizes printed beside it are bytes alone.
  double done_cost = num(p, "doneBytes") + num(p, "doneFiles") * static_cast<double>(sync::kFileCost);
  double total_cost = num(p, "totalBytes") + num(p, "totalFiles") * static_cast<double>(sync::kFileCost);
  std::optional<double> eta;
  auto eta_it = p.find("etaSecs");
  if (eta_it != p.end() && eta_it->is_number()) eta = eta_it->get<double>();
  std::string left = format_time_left(eta);
  if (eta) left += " left";
  std::string head = "Copying " + format_percent(total_cost > 0 ? done_cost / total_cost : 1.0) + "  " +
                     format_size(num(p, "doneBytes")) + " of " + format_size(num(p, "totalBytes")) + "  " +
                     format_rate(num(p, "bytesPerSec")) + "  " + left;
  double errors = num(p, "errors");
  if (errors > 0) head += "  " + counted(static_cast<uint64_t>(errors), "error");
  return fit(head, current, columns);
}

std::string scan_progress_line(const nlohmann::ordered_json& p, size_t columns) {
  std::string phase = p.value("phase", "");
  std::string what = phase == "compare"  ? "Comparing\u2026 "
                     : phase == "target" ? "Scanning target\u2026 "
                                         : "Scanning source\u2026 ";
  return fit(what + counted(static_cast<uint64_t>(num(p, "entries")), "entry", "entries"), nullptr, columns);
}

void LiveLine::show(const std::string& line) {
  std::lock_guard lock(mutex_);
  // The new text overwrites the old from the first column, then the escape erases whatever a
  // longer previous line left behind.
  out_ << "\r" << line << "\x1b[K" << std::flush;
  shown_ = true;
}

void LiveLine::clear() {
  std::lock_guard lock(mutex_);
  // Without a line on the screen nothing is written, so repeated calls put no stray escapes into
  // the output.
  if (!shown_) return;
  out_ << "\r\x1b[K" << std::flush;
  shown_ = false;
}

}  // namespace vellamir::cli
