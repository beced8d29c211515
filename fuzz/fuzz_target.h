// The one entry point of every fuzz target. libFuzzer calls it with each
// input it makes; the replay program (replay_main.cpp) calls it with each
// file of a corpus, so the same target runs in CI with any compiler.
//
// A target checks properties of the code it drives and ends the process
// (abort) when one does not hold; the sanitizers end it on a memory or
// undefined-behaviour error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Ends the run when a property of the code under test does not hold.
#define FUZZ_CHECK(condition)                                                            \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (false)
