/*
 * Pins down how the check address is filled in and which addresses the client may fetch. The
 * address cases run address_refusal on whole addresses, so they exercise the parsing, the scheme
 * rule and the loopback test together.
 */
#include "update/endpoint.h"

#include <gtest/gtest.h>

namespace vellamir::update {
namespace {

// {{arch}} stands twice in the first template, which shows that replacing does not stop at the
// first match. A template without placeholders must come back unchanged.
TEST(Endpoint, FillsEveryPlaceholder) {
  EXPECT_EQ(fill_endpoint("https://u.example/api/update/{{target}}/{{arch}}/{{current_version}}?again={{arch}}",
                          "linux", "x86_64", "0.1.0"),
            "https://u.example/api/update/linux/x86_64/0.1.0?again=x86_64");
  EXPECT_EQ(fill_endpoint("https://u.example/latest.json", "linux", "x86_64", "0.1.0"),
            "https://u.example/latest.json");
  // Holds on a Linux build only. The processor differs between build machines, so it is merely
  // required to have a name.
  EXPECT_EQ(host_target(), "linux");
  EXPECT_FALSE(host_arch().empty());
}

TEST(Endpoint, OnlyHttpsLeavesTheMachine) {
  struct Case {
    const char* url;
    bool loopback_allowed;
    const char* refusal;  // nullptr: allowed
  };
  const Case cases[] = {
      {"https://updates.example/api", false, nullptr},
      {"HTTPS://UPDATES.EXAMPLE/api", false, nullptr},
      {"https://127.0.0.1:8443/api", false, nullptr},
      {"http://127.0.0.1:8080/api", true, nullptr},
      {"http://127.1.2.3/api", true, nullptr},
      {"http://localhost:9/api", true, nullptr},
      {"http://[::1]:9/api", true, nullptr},
      {"http://127.0.0.1:8080/api", false,
       "The update address \"http://127.0.0.1:8080/api\" uses http; updates are only fetched over https."},
      {"http://updates.example/api", true,
       "The update address \"http://updates.example/api\" uses http; updates are only fetched over https."},
      {"http://127.0.0.1.evil.example/api", true,
       "The update address \"http://127.0.0.1.evil.example/api\" uses http; updates are only fetched over https."},
      {"http://localhost.evil.example/", true,
       "The update address \"http://localhost.evil.example/\" uses http; updates are only fetched over https."},
      {"http://10.0.0.1/", true,
       "The update address \"http://10.0.0.1/\" uses http; updates are only fetched over https."},
      {"ftp://updates.example/x", true,
       "The update address \"ftp://updates.example/x\" uses ftp; updates are only fetched over https."},
      {"file:///etc/passwd", true, "The update address \"file:///etc/passwd\" is not a valid address."},
      {"updates.example/api", false, "The update address \"updates.example/api\" is not a valid address."},
      {"", false, "The update address \"\" is not a valid address."},
  };
  for (const Case& c : cases) {
    auto refusal = address_refusal(c.url, c.loopback_allowed);
    if (c.refusal == nullptr) {
      EXPECT_FALSE(refusal) << c.url << ": " << refusal.value_or("");
    } else {
      // The text "(allowed)" matches no expected message, so an address that is wrongly let
      // through fails with a readable difference.
      EXPECT_EQ(refusal.value_or("(allowed)"), c.refusal) << c.url;
    }
  }
}

}  // namespace
}  // namespace vellamir::update
