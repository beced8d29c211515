/*
 * Turns a Failure into what the page gets: a fixed name for its kind and a sentence for the user.
 * The kind is looked at first; the step matters only for network and other failures, and the
 * failure's own message is used only for kOther.
 */
#include "update/failure.h"

#include "base/text.h"

namespace vellamir::update {

const char* kind_name(Failure::Kind kind) {
  switch (kind) {
    case Failure::Kind::kNetwork:
      return "network";
    case Failure::Kind::kInvalidAnswer:
      return "invalidAnswer";
    case Failure::Kind::kDownloadRefused:
      return "downloadRefused";
    case Failure::Kind::kSignature:
      return "signature";
    case Failure::Kind::kOther:
      break;
  }
  return "other";
}

std::string step_failure_sentence(const Failure& failure, Step step) {
  switch (failure.kind) {
    case Failure::Kind::kSignature:
      return "The downloaded update failed the signature check and was not installed.";
    case Failure::Kind::kNetwork:
      // Any step but the check gets the download sentence, kInstall included.
      return step == Step::kCheck ? "Couldn't reach the update server. Check your internet connection and try again."
                                  : "The download was interrupted. Check your internet connection and try again.";
    case Failure::Kind::kInvalidAnswer:
      return "The update server didn't send a valid answer. Try again later.";
    case Failure::Kind::kDownloadRefused:
      return "The update couldn't be downloaded from the server. Try again later.";
    case Failure::Kind::kOther:
      break;
  }
  // The trimmed text only decides whether there is a message; a message that is shown keeps its
  // own blanks. An empty one at kInstall becomes "The installer couldn't be started: Something
  // went wrong."
  const std::string own = text::trim_white_space(failure.message).empty() ? "Something went wrong." : failure.message;
  return step == Step::kInstall ? "The installer couldn't be started: " + own : own;
}

}  // namespace vellamir::update
