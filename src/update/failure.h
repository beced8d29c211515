// Why an update step failed: its kind, decided where it happens, and its
// sentence. The page shows the sentence the shell makes of both
// (step_failure_sentence) and gets the kind beside it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "base/result.h"

namespace vellamir::update {

struct Failure {
  enum class Kind : uint8_t {
    kOther,            // the message says it all
    kNetwork,          // the server could not be reached, or the transfer broke off
    kInvalidAnswer,    // the server's answer to a check was not a usable one
    kDownloadRefused,  // the server did not deliver the package it announced
    kSignature,        // the package is not what the update key signed
  };
  Kind kind = Kind::kOther;
  std::string message;
};

inline Failure fail(std::string message, Failure::Kind kind = Failure::Kind::kOther) {
  return Failure{kind, std::move(message)};
}

enum class Step : uint8_t { kCheck, kDownload, kInstall };

// The kind as the page receives it: "other", "network", "invalidAnswer",
// "downloadRefused", "signature".
const char* kind_name(Failure::Kind kind);

// What the user reads when `step` failed so.
std::string step_failure_sentence(const Failure& failure, Step step);

}  // namespace vellamir::update
