// The one request reader of every transport.
#include "lib/request.h"

#include <gtest/gtest.h>

#include "base/json_input.h"
#include "lib/dispatcher.h"

namespace vellamir {
namespace {

// "<id> <cmd> <args>" for a request, "<id> refused: <message>" otherwise.
std::string read(std::string_view text) {
  // The local name hides this function from here on, so the calls below reach the result and not
  // the helper.
  auto read = read_request(text);
  if (!read) return to_json_text(read.error().id) + " refused: " + read.error().message;
  auto& request = read.value();
  return to_json_text(request.id) + " " + request.cmd + " " + to_json_text(request.args);
}

// Covers what is accepted, then text that isn't one JSON value, then too deep nesting, then JSON
// of the wrong shape. A repeated key keeps its last value; in args it also leaves a mark that
// lists the key, in the id it doesn't.
TEST(RequestTest, ReadsOneRequestOrSaysWhy) {
  // 100000 levels is far beyond the limit of 256. The cases put it in args, in the id and in an
  // unused member, since the limit holds for the whole text.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const std::string kNotJson = "null refused: Malformed request: not valid JSON.";
  const std::string kTooDeep = "null refused: Malformed request: objects and arrays nest deeper than 256 levels.";
  const std::string kValid = R"({"id":1,"cmd":"default_scope"})";
  // Built from a count and a character, because a plain "\0" literal would convert to an empty
  // string.
  const std::string kNul(1, '\0');
  const std::string kShape = "refused: Malformed request: expected {\"id\", \"cmd\", \"args\"}.";
  struct Case {
    std::string text, expected;
  } cases[] = {
      {R"({"id":1,"cmd":"scan","args":{"opId":2}})", R"(1 scan {"opId":2})"},
      {R"({"cmd":"thread_info"})", "null thread_info null"},
      {R"({"id":"a","cmd":"x","args":null,"extra":[1]})", R"("a" x null)"},
      {R"({"id":{"n":5,"n":6},"cmd":"x"})", R"({"n":6} x null)"},
      {R"({"id":1,"cmd":"x","args":{"a":1,"a":2}})", "1 x {\"a\":2,\"\\u0001duplicate-keys\":[\"a\"]}"},
      {kValid + kNul + "garbage", kNotJson},
      {kValid + kNul, kNotJson},
      {kValid + " {}", kNotJson},
      {"{\"id\":1,\"cmd\":\"default_scope\",\"args\":" + deep + "}", kTooDeep},
      {"{\"id\":" + deep + ",\"cmd\":\"default_scope\"}", kTooDeep},
      {"{\"id\":1,\"cmd\":\"default_scope\",\"unused\":" + deep + "}", kTooDeep},
      {"[1]", "null " + kShape},
      {R"({"id":7})", "7 " + kShape},
      {R"({"id":7,"cmd":5})", "7 " + kShape},
  };
  // The text is cut to 60 characters in the failure message, as the deep cases are over 200000
  // characters long.
  for (const Case& c : cases) EXPECT_EQ(read(c.text), c.expected) << c.text.substr(0, 60);
}

TEST(RequestTest, TheDeepestAcceptedRequestCarriesItsValue) {
  // The request and its args take two levels.
  const size_t inner = json_input::kMaxRequestDepth - 2;
  // With the limit at 256 this nests 254 arrays, which together with the two objects around them
  // reach the limit exactly.
  const std::string value = std::string(inner, '[') + std::string(inner, ']');
  EXPECT_EQ(read("{\"id\":1,\"cmd\":\"x\",\"args\":{\"v\":" + value + "}}"), "1 x {\"v\":" + value + "}");
  // One more array makes 257 levels, and the same request is refused.
  EXPECT_NE(read("{\"id\":1,\"cmd\":\"x\",\"args\":{\"v\":[" + value + "]}}").find("nest deeper"), std::string::npos);
}

}  // namespace
}  // namespace vellamir
