// What the asset/.meta check adds to a whole scan: the same scan of SRC
// against DST with and without the check, taking turns, in one process so
// that nothing but the check differs. Prints the medians of the wall time
// and of the processor time (all threads), the check's share of each, and
// the load average before and after.
//
//   vellamir-meta-check-cost SRC DST [ROUNDS] [THREADS]
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "scan/scan_operation.h"

namespace {

using vellamir::scan::ScanRequest;
using vellamir::scan::ScanResult;

struct Sample {
  double wall_ms;
  double cpu_ms;
};

double cpu_ms_now() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return ms(u.ru_utime) + ms(u.ru_stime);
}

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

bool scan_once(const ScanRequest& request, Sample& sample, uint64_t& checked_assets) {
  static const std::atomic<bool> kNoCancel{false};
  const double cpu_before = cpu_ms_now();
  const auto start = std::chrono::steady_clock::now();
  auto result = vellamir::scan::run_scan(request, kNoCancel, {});
  sample.wall_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  sample.cpu_ms = cpu_ms_now() - cpu_before;
  if (!result) {
    std::fprintf(stderr, "scan failed: %s\n", result.error().message.c_str());
    return false;
  }
  const auto& meta = result.value().summary.meta_check;
  if (meta) checked_assets = meta->assets_without_meta + meta->meta_without_asset;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s SRC DST [ROUNDS] [THREADS]\n", argv[0]);
    return 2;
  }
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 15;
  unsigned threads = argc > 4 ? static_cast<unsigned>(std::atoi(argv[4])) : std::thread::hardware_concurrency();
  threads = std::clamp(threads, 1u, 16u);

  ScanRequest request;
  request.source = argv[1];
  request.target = argv[2];
  request.scope = vellamir::scan::default_scope();
  request.threads = threads;

  const std::string load_before = load_average();
  std::vector<double> wall[2], cpu[2];
  uint64_t findings = 0;
  for (int round = -1; round < rounds; ++round) {  // round -1 warms the cache
    for (int with = 1; with >= 0; --with) {
      request.check_meta = with == 1;
      Sample s{};
      if (!scan_once(request, s, findings)) return 1;
      if (round < 0) continue;
      wall[with].push_back(s.wall_ms);
      cpu[with].push_back(s.cpu_ms);
    }
  }
  const double wall_with = median(wall[1]), wall_without = median(wall[0]);
  const double cpu_with = median(cpu[1]), cpu_without = median(cpu[0]);
  std::printf("== the asset/.meta check's cost (median of %d, %u threads) ==\n", rounds, threads);
  std::printf("load average %s before, %s after\n", load_before.c_str(), load_average().c_str());
  std::printf("%-16s %10s %10s\n", "scan", "wall ms", "cpu ms");
  std::printf("%-16s %10.1f %10.1f\n", "with the check", wall_with, cpu_with);
  std::printf("%-16s %10.1f %10.1f\n", "without it", wall_without, cpu_without);
  std::printf("the check adds %+.1f%% wall time, %+.1f%% processor time (%llu findings)\n",
              (wall_with / wall_without - 1) * 100, (cpu_with / cpu_without - 1) * 100,
              static_cast<unsigned long long>(findings));
  return 0;
}
