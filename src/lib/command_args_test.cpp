/*
 * Checks ArgumentReader against small JSON texts, comparing both the values and the exact error
 * sentences. Table cases build a fresh reader each, because a reader that has failed skips all
 * later reads. The parsed JSON is held in a named variable beside each reader, since the reader
 * keeps a reference to it and its constructor for temporaries is deleted.
 */
#include "lib/command_args.h"

#include <gtest/gtest.h>

#include "base/json_input.h"

namespace vellamir {
namespace {

using namespace std::string_literals;

// The parse result is dereferenced unchecked, so `text` must be valid JSON.
nlohmann::ordered_json args(const char* text) { return *json_input::parse(text); }

TEST(ArgumentReaderTest, UnsignedIds) {
  struct Case {
    const char* json;
    const char* error;  // nullptr when it reads
  };
  // Shared by every case whose key is present but holds the wrong kind of value.
  const char* expected = "Invalid argument `opId` for command `scan`: expected an unsigned integer.";
  // 0 and 18446744073709551615 are the two ends of the uint64_t range. 2.0 is refused although it
  // is whole, because the parser stores it as floating point.
  for (const Case& c : std::initializer_list<Case>{
           {R"({"opId":0})", nullptr},
           {R"({"opId":18446744073709551615})", nullptr},
           {R"({"opId":-1})", expected},
           {R"({"opId":1.5})", expected},
           {R"({"opId":2.0})", expected},
           {R"({"opId":"1"})", expected},
           {R"({"opId":null})", expected},
           {R"({})", "Invalid argument `opId` for command `scan`: missing required key."},
       }) {
    const auto reader_args = args(c.json);
    ArgumentReader reader("scan", reader_args);
    // The returned number is ignored; this table checks only what is accepted and how the rest is
    // refused.
    reader.unsigned_integer("opId");
    if (c.error == nullptr) {
      EXPECT_TRUE(reader.ok()) << c.json;
    } else {
      // ASSERT stops the test here, because error() dereferences an optional that is empty when
      // nothing failed.
      ASSERT_FALSE(reader.ok()) << c.json;
      EXPECT_EQ(reader.error(), c.error) << c.json;
    }
  }
}

TEST(ArgumentReaderTest, ThreadsIsOptionalSigned64) {
  struct Case {
    const char* json;
    bool ok;
    std::optional<int64_t> value;
  };
  // The two large numbers sit on either side of the signed limit: the first equals INT64_MAX, and
  // the next one up must be refused rather than wrap. A negative count such as -5 is accepted at
  // this level.
  for (const Case& c : std::initializer_list<Case>{
           {R"({})", true, std::nullopt},
           {R"({"threads":null})", true, std::nullopt},
           {R"({"threads":-5})", true, -5},
           {R"({"threads":9223372036854775807})", true, INT64_MAX},
           {R"({"threads":9223372036854775808})", false, std::nullopt},
           {R"({"threads":2.5})", false, std::nullopt},
           {R"({"threads":"4"})", false, std::nullopt},
       }) {
    const auto reader_args = args(c.json);
    ArgumentReader reader("run_sync", reader_args);
    auto value = reader.optional_integer("threads");
    EXPECT_EQ(reader.ok(), c.ok) << c.json;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.json;
    } else {
      EXPECT_EQ(reader.error(), "Invalid argument `threads` for command `run_sync`: expected an integer or null.");
    }
  }
}

TEST(ArgumentReaderTest, StringsArraysScopeAndFirstErrorWins) {
  // Two of these members are bad: `target` is a number and `scope` lacks a field. Only the first
  // one read may be reported.
  const auto reader_args = args(R"({"source":"  a ","target":5,"scope":{"folders":[]}})");
  ArgumentReader reader("scan", reader_args);
  EXPECT_EQ(reader.string("source"), "  a ");  // used as received
  reader.string("target");
  reader.scope("scope");
  ASSERT_FALSE(reader.ok());
  EXPECT_EQ(reader.error(), "Invalid argument `target` for command `scan`: expected a string.");

  // The same scope given to a fresh reader does produce an error, which proves that the read above
  // was skipped and not accepted.
  const auto scope_reader_args = args(R"({"scope":{"folders":[]}})");
  ArgumentReader scope_reader("scan", scope_reader_args);
  scope_reader.scope("scope");
  EXPECT_EQ(scope_reader.error(), "Invalid argument `scope` for command `scan`: missing field `includeRootFiles`.");

  const auto ids_args = args(R"({"planIds":[1,2,-3]})");
  ArgumentReader ids("discard_plans", ids_args);
  ids.unsigned_array("planIds");
  EXPECT_EQ(ids.error(),
            "Invalid argument `planIds` for command `discard_plans`: expected an array of unsigned integers.");
  // An empty list counts as present, unlike a missing key.
  const auto good_ids_args = args(R"({"planIds":[]})");
  ArgumentReader good_ids("discard_plans", good_ids_args);
  EXPECT_TRUE(good_ids.unsigned_array("planIds").empty());
  EXPECT_TRUE(good_ids.ok());

  // No read follows: the constructor alone records the error.
  const auto not_object_args = args("[1]");
  ArgumentReader not_object("thread_info", not_object_args);
  EXPECT_EQ(not_object.error(), "Invalid arguments for command `thread_info`: expected a JSON object.");
}

// The shell's operations read their optional texts with these.
TEST(ArgumentReaderTest, OptionalTextsPathsAndChoices) {
  struct Case {
    const char* json;
    std::optional<std::string> value;
    const char* error;  // nullptr when it reads
  };
  // Runs the one reader that `what` names and checks value and error together. A name that matches
  // none of the three would leave the value empty and could pass the cases that expect nothing, so
  // a new name needs its own branch here.
  const auto read = [](const char* what, const Case& c) {
    const auto reader_args = args(c.json);
    ArgumentReader reader("op", reader_args);
    std::optional<std::string> value;
    if (std::string(what) == "path") value = reader.optional_path("v");
    if (std::string(what) == "choice")
      value = reader.optional_choice("v", {"light", "dark"}, "\"light\", \"dark\" or null");
    if (std::string(what) == "string") value = reader.optional_string("v");
    EXPECT_EQ(value, c.value) << what << " " << c.json;
    if (c.error == nullptr) {
      EXPECT_TRUE(reader.ok()) << what << " " << c.json;
    } else {
      ASSERT_FALSE(reader.ok()) << what << " " << c.json;
      EXPECT_EQ(reader.error(), c.error) << what << " " << c.json;
    }
  };
  // All three readers go through optional_string(), so they agree on missing, null and wrong
  // types. Even the choice reader answers a number with the general sentence and not with its list
  // of choices.
  for (const char* what : {"string", "path", "choice"}) {
    read(what, {R"({})", std::nullopt, nullptr});
    read(what, {R"({"v":null})", std::nullopt, nullptr});
    read(what, {R"({"v":1})", std::nullopt, "Invalid argument `v` for command `op`: expected a string or null."});
  }
  // The s suffix keeps the bytes after the NUL; a plain literal would end at " a". Ordinary text
  // may hold a NUL, which the path case below refuses.
  read("string", {R"({"v":" a\u0000b "})", " a\0b "s, nullptr});
  read("path", {R"({"v":"/a/b"})", "/a/b", nullptr});
  read("path", {R"({"v":"/a\u0000b"})", std::nullopt,
                "Invalid argument `v` for command `op`: a path cannot contain a NUL character."});
  read("choice", {R"({"v":"dark"})", "dark", nullptr});
  read("choice", {R"({"v":"Dark"})", std::nullopt,
                  "Invalid argument `v` for command `op`: expected \"light\", \"dark\" or null."});
}

}  // namespace
}  // namespace vellamir
