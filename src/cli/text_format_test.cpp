/*
 * Pins the exact wording of the number formats, the progress lines and the mirror option parser.
 * Most checks sit on a boundary where the unit, the layout or the rounding changes. The progress
 * tests start from one JSON snapshot made by copying() and alter single fields to reach the other
 * phases. The option tests cover one full command line, the "--" separator and a table of refusals
 * with their messages.
 */
#include "cli/text_format.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "cli/mirror_options.h"
#include "cli/progress_line.h"

namespace vellamir::cli {
namespace {

TEST(TextFormat, SizesRatesAndCounts) {
  struct Case {
    double bytes;
    const char* text;
  };
  // The values sit on both sides of a limit: 1023 stays in bytes and 1024 becomes KB. 1048575 is
  // one byte short of 1 MB, so it keeps the KB unit although it rounds to 1,024. The last case is
  // 1.5 * 1024 PB, past the largest unit.
  const Case cases[] = {
      {-5, "0 B"},
      {0, "0 B"},
      {std::nan(""), "0 B"},
      {1023, "1,023 B"},
      {1024, "1 KB"},
      {1536, "1.5 KB"},
      {1048575, "1,024 KB"},
      {10485760, "10 MB"},
      {5000000000, "4.66 GB"},
      {1.5 * 1024 * 1024 * 1024 * 1024 * 1024 * 1024, "1,536 PB"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_size(c.bytes), c.text) << c.bytes;
  EXPECT_EQ(format_rate(12.5 * 1024 * 1024), "12.5 MB/s");
  EXPECT_EQ(format_integer(1234567), "1,234,567");
  EXPECT_EQ(counted(1, "file"), "1 file");
  EXPECT_EQ(counted(0, "file"), "0 files");
  EXPECT_EQ(counted(12480, "entry", "entries"), "12,480 entries");
}

TEST(TextFormat, DurationsTimeLeftAndPercent) {
  EXPECT_EQ(format_duration_secs(59), "59s");
  EXPECT_EQ(format_duration_secs(61), "1m 01s");
  EXPECT_EQ(format_duration_secs(3725), "1h 02m");
  EXPECT_EQ(format_duration_secs(-3), "0s");
  EXPECT_EQ(format_duration_ms(850), "850 ms");
  EXPECT_EQ(format_duration_ms(1500), "1.5s");
  // 9999 ms is still below the 10-second limit, so it is formatted with one decimal: 9.999 rounds
  // to 10.0 and loses its zero.
  EXPECT_EQ(format_duration_ms(9999), "10s");
  // 59600 ms goes through the seconds rule, which rounds to 60 before it splits off the minutes.
  EXPECT_EQ(format_duration_ms(59600), "1m 00s");
  EXPECT_EQ(format_duration_ms(3600000), "1h 00m");
  EXPECT_EQ(format_duration_ms(-1), "\u2013");
  EXPECT_EQ(format_time_left(std::nullopt), "calculating\u2026");
  EXPECT_EQ(format_time_left(std::numeric_limits<double>::infinity()), "calculating\u2026");
  EXPECT_EQ(format_time_left(356400), "99h 00m");
  EXPECT_EQ(format_time_left(356401), ">99h");
  EXPECT_EQ(format_percent(0.999), "99%");
  EXPECT_EQ(format_percent(1.7), "100%");
  EXPECT_EQ(format_percent(-0.2), "0%");
}

TEST(TextFormat, KeepEndCutsWholeCharactersFromTheFront) {
  EXPECT_EQ(keep_end("Assets/a.png", 20), "Assets/a.png");
  EXPECT_EQ(keep_end("Assets/a.png", 6), "\u2026a.png");
  // Each Ä takes two bytes, so this text has 5 characters in 8 bytes. Four columns leave three
  // after the "…", and two whole characters are dropped; cutting by bytes could split an Ä.
  EXPECT_EQ(keep_end("\u00c4\u00c4\u00c4/b", 4), "\u2026\u00c4/b");
  EXPECT_EQ(text_width("\u00c4rger"), 5u);
}

// A sync progress event halfway through copying. The time left and the file are JSON values, so
// that a test can pass null for "not known" as well as a number or a path.
nlohmann::ordered_json copying(nlohmann::ordered_json eta, nlohmann::ordered_json file) {
  return {{"opId", 2},
          {"phase", "copying"},
          {"doneBytes", 512 * 1024 * 1024},
          {"totalBytes", 1024 * 1024 * 1024},
          {"doneFiles", 0},
          {"totalFiles", 0},
          {"bytesPerSec", 85.3 * 1024 * 1024},
          {"costPerSec", 0.0},
          {"etaSecs", eta},
          {"elapsedMs", 5000},
          {"currentFile", file},
          {"errors", 0},
          {"deleteDone", 0},
          {"deleteTotal", 0},
          {"threads", 4}};
}

TEST(ProgressLine, ShowsPercentSpeedTimeLeftAndTheCurrentFile) {
  EXPECT_EQ(sync_progress_line(copying(65.2, "Assets/Textures/hero.png"), 200),
            "Copying 50%  512 MB of 1 GB  85.3 MB/s  1m 05s left  Assets/Textures/hero.png");
  EXPECT_EQ(sync_progress_line(copying(nullptr, nullptr), 200),
            "Copying 50%  512 MB of 1 GB  85.3 MB/s  calculating\u2026");
  // Narrow terminal: the file keeps its end, the line stays below the width.
  std::string narrow = sync_progress_line(copying(65.2, "Assets/Textures/hero.png"), 60);
  // The line may use one column less than the terminal has. The fixed part and its separator take
  // 53 of the 59 columns, which leaves 6 for the file: the "…" and "o.png".
  EXPECT_EQ(narrow, "Copying 50%  512 MB of 1 GB  85.3 MB/s  1m 05s left  \u2026o.png");
  EXPECT_EQ(text_width(narrow), 59u);
  // Here even the fixed part is too long, and the line must still stay below the terminal width.
  EXPECT_LE(text_width(sync_progress_line(copying(65.2, "x"), 20)), 19u);

  nlohmann::ordered_json deleting = copying(nullptr, "Assets/Old/a.txt");
  deleting["phase"] = "deleting";
  // In this phase the percentage comes from the delete counters, 60 / 500 = 12%, and not from the
  // bytes, which still say 50%.
  deleting["deleteDone"] = 60;
  deleting["deleteTotal"] = 500;
  EXPECT_EQ(sync_progress_line(deleting, 200), "Deleting 12%  60 of 500  Assets/Old/a.txt");
  nlohmann::ordered_json last = copying(0.0, "Assets/a");
  last["phase"] = "finalizing";
  last["flushing"] = false;
  // Without flushing, neither the elapsed time nor the current file is shown, though the event
  // carries both.
  EXPECT_EQ(sync_progress_line(last, 200), "Finishing\u2026");
  last["flushing"] = true;
  last["elapsedMs"] = 3240;
  EXPECT_EQ(sync_progress_line(last, 200),
            "3.2s  Writing everything to the drive \u2014 safe to remove it when this finishes");
  last["elapsedMs"] = 61000;
  // This text is 78 characters wide, so it fits whole in an 80-column terminal.
  EXPECT_EQ(sync_progress_line(last, 80),
            "1m 01s  Writing everything to the drive \u2014 safe to remove it when this finishes");
  nlohmann::ordered_json with_errors = copying(3.0, nullptr);
  with_errors["errors"] = 2;
  EXPECT_EQ(sync_progress_line(with_errors, 200), "Copying 50%  512 MB of 1 GB  85.3 MB/s  3s left  2 errors");
  EXPECT_EQ(scan_progress_line({{"opId", 1}, {"phase", "target"}, {"entries", 12345}}, 80),
            "Scanning target\u2026 12,345 entries");
}

TEST(MirrorOptions, ReadsEveryOptionAndRejectsWhatItDoesNotKnow) {
  // Options stand before, between and after the two folders, and values come both as a separate
  // word and after "=", so the order of words must not matter.
  auto parsed = parse_mirror_options({"--folders", "Assets,Art", "src", "--no-root-files", "--threads=3", "dst",
                                      "--list", "--json", "-y", "--allow-mass-delete"},
                                     true);
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  const MirrorOptions& o = parsed.value();
  EXPECT_EQ(o.source, "src");
  EXPECT_EQ(o.target, "dst");
  EXPECT_EQ(o.folders, (std::vector<std::string>{"Assets", "Art"}));
  EXPECT_FALSE(o.include_root_files);
  EXPECT_EQ(o.threads, 3);
  EXPECT_TRUE(o.list && o.json && o.yes && o.allow_mass_delete);

  // After "--" a word that starts with a dash is a folder name. The folders stay unset here, which
  // a caller can tell apart from an empty list.
  auto dashed = parse_mirror_options({"--", "-odd source", "dst"}, false);
  ASSERT_TRUE(dashed.ok());
  EXPECT_EQ(dashed.value().source, "-odd source");
  EXPECT_FALSE(dashed.value().folders.has_value());

  struct Bad {
    std::vector<std::string> words;
    bool sync;
    const char* message;
  };
  // The flag says whether the words belong to a sync. --yes and --allow-mass-delete are refused
  // without it, while --force is unknown even with it.
  const Bad bad[] = {
      {{"src"}, false, "expected a SOURCE and a TARGET folder"},
      {{"a", "b", "c"}, false, "expected a SOURCE and a TARGET folder"},
      {{"a", "b", "--threads", "many"}, false, "--threads needs a whole number, not 'many'"},
      {{"a", "b", "--threads"}, false, "--threads needs a number"},
      {{"a", "b", "--folders"}, false, "--folders needs a comma-separated list of folder names"},
      {{"a", "b", "--yes"}, false, "unknown option '--yes'"},
      {{"a", "b", "--allow-mass-delete"}, false, "unknown option '--allow-mass-delete'"},
      {{"a", "b", "--force"}, true, "unknown option '--force'"},
  };
  for (const Bad& b : bad) {
    auto result = parse_mirror_options(b.words, b.sync);
    // Has to stop the test on failure, since error() is read next and only a failed result has
    // one.
    ASSERT_FALSE(result.ok()) << b.message;
    EXPECT_EQ(result.error(), b.message);
  }
}

}  // namespace
}  // namespace vellamir::cli
