// vellamir-manual: writes a manual page (vellamir-cli or vellamir) in the
// man(7) macros, from the same source as `vellamir-cli help`. The build
// runs it for the package.
//
//   vellamir-manual PAGE OUTPUT
#include <cstdio>
#include <cstring>
#include <fstream>

#include "cli/manual.h"

int main(int argc, char** argv) {
  using namespace vellamir::cli::manual;
  if (argc != 3 || (std::strcmp(argv[1], "vellamir-cli") != 0 && std::strcmp(argv[1], "vellamir") != 0)) {
    std::fprintf(stderr, "usage: vellamir-manual vellamir-cli|vellamir OUTPUT\n");
    return 2;
  }
  const Page page = std::strcmp(argv[1], "vellamir") == 0 ? app_page() : cli_page();
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << man_page(page);
  out.close();
  if (!out) {
    std::fprintf(stderr, "vellamir-manual: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
