// Reading JSON from outside: one text exactly, bounded nesting, repeated
// keys marked, and nothing that grows faster than the text.
#include "base/json_input.h"

#include <gtest/gtest.h>

namespace vellamir::json_input {
namespace {

using json = nlohmann::ordered_json;

std::string nested(size_t levels, std::string_view inner = "") {
  return std::string(levels, '[') + std::string(inner) + std::string(levels, ']');
}

// "ok <compact json>", "not json" or "too deep".
std::string read(std::string_view text, const ParseOptions& options = {}) {
  ParseProblem problem{};
  auto value = parse(text, &problem, options);
  if (value) return "ok " + value->dump();
  return problem == ParseProblem::kTooDeep ? "too deep" : "not json";
}

TEST(JsonInputTest, OneTextAndNothingAfterIt) {
  const std::string kNul(1, '\0');
  struct Case {
    std::string text, expected;
  } cases[] = {
      {" \t\r\n{\"a\":1} \n", R"(ok {"a":1})"},
      {"[1,\"x\",null,true,2.5]", R"(ok [1,"x",null,true,2.5])"},
      {"\"\\u0000\"", R"(ok "\u0000")"},  // an escaped NUL is a character
      {"{\"theme\":\"dark\"}" + kNul + "{\"projects\":[1]}", "not json"},
      {"{\"a\":1}" + kNul, "not json"},
      {kNul, "not json"},
      {"\"a" + kNul + "b\"", "not json"},
      {"{\"a\":1} x", "not json"},
      {"{\"a\":1}{}", "not json"},
      {"{\"a\":1}\f", "not json"},
      {"", "not json"},
      {"{\"a\":", "not json"},
      {"\"\xff\"", "not json"},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.text), c.expected) << c.text;
}

TEST(JsonInputTest, NestingIsBoundedWhereverItIs) {
  const size_t max = kMaxRequestDepth;
  struct Case {
    std::string text, expected;
  } cases[] = {
      {nested(max), "ok " + nested(max)},
      {nested(max + 1), "too deep"},
      {"{\"id\":" + nested(100000) + "}", "too deep"},
      {"{\"args\":{\"value\":" + nested(100000) + "}}", "too deep"},
      {"{\"unused\":[1,{\"x\":" + nested(100000) + "}]}", "too deep"},
      {nested(100000, "1"), "too deep"},
      // An unterminated deep text is too deep before it is incomplete.
      {std::string(100000, '['), "too deep"},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.text), c.expected) << c.text.substr(0, 40);
  EXPECT_EQ(read(nested(4), {.max_depth = 3}), "too deep");
  EXPECT_EQ(read("{\"a\":[[]]}", {.max_depth = 3}), "ok {\"a\":[[]]}");
  EXPECT_EQ(read("5", {.max_depth = 0}), "ok 5");
}

TEST(JsonInputTest, RepeatedKeysKeepTheFirstPlaceAndTheLastValue) {
  auto value = parse(R"({"a":1,"b":2,"a":3,"c":{"x":1,"x":2},"a":4})");
  ASSERT_TRUE(value);
  EXPECT_TRUE(has_duplicate_key(*value, "a"));
  EXPECT_FALSE(has_duplicate_key(*value, "b"));
  EXPECT_TRUE(has_duplicate_key(value->at("c"), "x"));
  // Marked once per key, in the order the keys were repeated.
  EXPECT_EQ(value->at(kDuplicateKeys), json::array({"a"}));
  strip_duplicate_marks(*value);
  EXPECT_EQ(value->dump(), R"({"a":4,"b":2,"c":{"x":2}})");

  auto unmarked = parse(R"({"a":1,"a":2})", nullptr, {.mark_duplicates = false});
  ASSERT_TRUE(unmarked);
  EXPECT_EQ(unmarked->dump(), R"({"a":2})");

  // A key spelled like the mark never gives the object two members of one
  // name.
  const std::string mark_key = json(kDuplicateKeys).dump();
  auto spoofed = parse("{" + mark_key + ":5,\"a\":1,\"a\":2}");
  ASSERT_TRUE(spoofed);
  EXPECT_EQ(spoofed->size(), 2u);
  EXPECT_TRUE(has_duplicate_key(*spoofed, "a"));
}

TEST(JsonInputTest, ManyKeysAndManyRepeatsAreRead) {
  // 100,000 distinct keys, then each of them again: the reader must find
  // repeats by hashing (this took minutes when each key was compared with
  // every earlier one).
  std::string text = "{";
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 100000; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(round) + ",";
  text.back() = '}';
  auto value = parse(text);
  ASSERT_TRUE(value);
  EXPECT_EQ(value->size(), 100001u);  // with the mark
  EXPECT_EQ(value->at("k99999"), 1);
  EXPECT_EQ(value->at(kDuplicateKeys).size(), 100000u);
  EXPECT_EQ(value->begin().key(), "k0");
}

TEST(JsonInputTest, DepthOfAValue) {
  struct Case {
    const char* text;
    size_t depth;
  } cases[] = {{"5", 0}, {"[]", 1}, {"{}", 1}, {"[1,[2,[3]],{}]", 3}, {R"({"a":{"b":[{}]},"c":[]})", 4}};
  for (const Case& c : cases) EXPECT_EQ(depth(json::parse(c.text)), c.depth) << c.text;
  EXPECT_EQ(depth(*parse(nested(kMaxRequestDepth))), kMaxRequestDepth);
}

}  // namespace
}  // namespace vellamir::json_input
