/*
 * Checks the sentence the user reads for combinations of failure kind, message and step. Each row
 * is built into a Failure with fail() and passed to step_failure_sentence, and the result must
 * match to the letter.
 */
#include "update/failure.h"

#include <gtest/gtest.h>

namespace vellamir::update {
namespace {

using Kind = Failure::Kind;

// The expected texts are written out here and not taken from the code under test, so a change of
// wording has to be made in both places.
TEST(FailureTest, TheSentenceOfEachKindAndStep) {
  const std::string unreachable = "Couldn't reach the update server. Check your internet connection and try again.";
  const std::string interrupted = "The download was interrupted. Check your internet connection and try again.";
  const std::string signature = "The downloaded update failed the signature check and was not installed.";
  struct Case {
    Kind kind;
    std::string message;
    Step step;
    std::string sentence;
  };
  // For the kinds other than kOther the row's message must vanish from the result. For kOther it
  // must survive, with the installer prefix only at kInstall. A message of three blanks counts as
  // empty, just like "".
  const Case cases[] = {
      {Kind::kSignature, "The update's signature does not match the downloaded file.", Step::kDownload, signature},
      {Kind::kSignature, "The downloaded update changed after its signature was checked; it was not installed.",
       Step::kInstall, signature},
      {Kind::kNetwork, "Timed out after 15 s while reaching the update server.", Step::kCheck, unreachable},
      {Kind::kNetwork, "Network error while downloading the update: Connection reset.", Step::kDownload, interrupted},
      {Kind::kNetwork, "Timed out.", Step::kInstall, interrupted},
      {Kind::kInvalidAnswer, "Could not fetch a valid release JSON: the answer is not JSON.", Step::kCheck,
       "The update server didn't send a valid answer. Try again later."},
      {Kind::kDownloadRefused, "Download request failed: the server answered HTTP 404.", Step::kDownload,
       "The update couldn't be downloaded from the server. Try again later."},
      {Kind::kOther, "Permission denied", Step::kInstall, "The installer couldn't be started: Permission denied"},
      {Kind::kOther, "", Step::kInstall, "The installer couldn't be started: Something went wrong."},
      {Kind::kOther, "Permission denied", Step::kDownload, "Permission denied"},
      {Kind::kOther, "No update service is available.", Step::kCheck, "No update service is available."},
      {Kind::kOther, "", Step::kCheck, "Something went wrong."},
      {Kind::kOther, "   ", Step::kDownload, "Something went wrong."},
      // The words of a message decide nothing: only its kind does.
      {Kind::kOther, "Could not connect: the network share's signature is out of date.", Step::kCheck,
       "Could not connect: the network share's signature is out of date."},
  };
  for (const Case& c : cases) {
    // Adds the row's message to a failed expectation, since the rows share one line of code.
    SCOPED_TRACE(c.message);
    EXPECT_EQ(step_failure_sentence(fail(c.message, c.kind), c.step), c.sentence);
  }
}

}  // namespace
}  // namespace vellamir::update
