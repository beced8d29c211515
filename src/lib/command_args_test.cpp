#include "lib/command_args.h"

#include <gtest/gtest.h>

#include "scan/json_input.h"

namespace vellamir {
namespace {

nlohmann::ordered_json args(const char* text) { return *json_input::parse(text); }

TEST(ArgumentReaderTest, UnsignedIds) {
  struct Case {
    const char* json;
    const char* error;  // nullptr when it reads
  };
  const char* expected = "Invalid argument `opId` for command `scan`: expected an unsigned integer.";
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
    ArgumentReader reader("scan", args(c.json));
    reader.unsigned_integer("opId");
    if (c.error == nullptr) {
      EXPECT_TRUE(reader.ok()) << c.json;
    } else {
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
  for (const Case& c : std::initializer_list<Case>{
           {R"({})", true, std::nullopt},
           {R"({"threads":null})", true, std::nullopt},
           {R"({"threads":-5})", true, -5},
           {R"({"threads":9223372036854775807})", true, INT64_MAX},
           {R"({"threads":9223372036854775808})", false, std::nullopt},
           {R"({"threads":2.5})", false, std::nullopt},
           {R"({"threads":"4"})", false, std::nullopt},
       }) {
    ArgumentReader reader("run_sync", args(c.json));
    auto value = reader.optional_integer("threads");
    EXPECT_EQ(reader.ok(), c.ok) << c.json;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.json;
    } else {
      EXPECT_EQ(reader.error(),
                "Invalid argument `threads` for command `run_sync`: expected an integer or null.");
    }
  }
}

TEST(ArgumentReaderTest, StringsArraysScopeAndFirstErrorWins) {
  ArgumentReader reader("scan", args(R"({"source":"  a ","target":5,"scope":{"folders":[]}})"));
  EXPECT_EQ(reader.string("source"), "  a ");  // used as received
  reader.string("target");
  reader.scope("scope");
  ASSERT_FALSE(reader.ok());
  EXPECT_EQ(reader.error(), "Invalid argument `target` for command `scan`: expected a string.");

  ArgumentReader scope_reader("scan", args(R"({"scope":{"folders":[]}})"));
  scope_reader.scope("scope");
  EXPECT_EQ(scope_reader.error(),
            "Invalid argument `scope` for command `scan`: missing field `includeRootFiles`.");

  ArgumentReader ids("discard_plans", args(R"({"planIds":[1,2,-3]})"));
  ids.unsigned_array("planIds");
  EXPECT_EQ(ids.error(),
            "Invalid argument `planIds` for command `discard_plans`: expected an array of unsigned integers.");
  ArgumentReader good_ids("discard_plans", args(R"({"planIds":[]})"));
  EXPECT_TRUE(good_ids.unsigned_array("planIds").empty());
  EXPECT_TRUE(good_ids.ok());

  ArgumentReader not_object("thread_info", args("[1]"));
  EXPECT_EQ(not_object.error(), "Invalid arguments for command `thread_info`: expected a JSON object.");
}

}  // namespace
}  // namespace vellamir
