/*
 * Checks both directions of the page's text bridge: which request texts parse and which are turned
 * away, and the exact scripts made for answers, events and the start of a document. Whole scripts
 * are compared, so even a changed space or newline fails here.
 */
#include "shell/page_scripts.h"

#include <gtest/gtest.h>

namespace vellamir::shell {
namespace {

using nlohmann::ordered_json;

TEST(PageRequests, ParseOrSayWhyTheyCannotBeAnswered) {
  auto ok = parse_page_request(R"({"id": 7, "cmd": "scan", "args": {"opId": 1}})").value();
  EXPECT_EQ(to_json_text(ok.id), "7");
  EXPECT_EQ(ok.cmd, "scan");
  EXPECT_EQ(ok.args.dump(), R"({"opId":1})");

  // An id may be any JSON number, not just an integer, and must come back in the form it was sent.
  auto no_args = parse_page_request(R"({"id": 1.5, "cmd": "thread_info"})").value();
  EXPECT_EQ(to_json_text(no_args.id), "1.5");
  EXPECT_EQ(no_args.args.dump(), "{}");
  // A missing command is answered (with the refusal of the empty name).
  EXPECT_EQ(parse_page_request(R"({"id": 2})").value().cmd, "");

  // The brackets are balanced, so it is the depth of 100,000 levels that must give an error; a
  // reader recursing once per level could run out of stack.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // In order: empty text, no JSON, no object, no id, an id that is a string, bytes after the
  // object, and arguments nested too deep. The NUL is added as std::string(1, '\0') because a
  // literal converted from a C string would end there.
  for (const std::string& unanswerable :
       {std::string(), std::string("not json"), std::string("[1,2]"), std::string(R"({"cmd":"scan"})"),
        std::string(R"({"id":"7","cmd":"scan"})"), R"({"id":1,"cmd":"scan"})" + std::string(1, '\0') + "x",
        R"({"id":1,"cmd":"scan","args":)" + deep + "}"}) {
    EXPECT_FALSE(parse_page_request(unanswerable).ok()) << unanswerable.substr(0, 40);
  }
}

TEST(PageScripts, ResolveAndEventCallsCarryJsonThatIsAlsoSafeJavaScript) {
  EXPECT_EQ(resolve_script(ordered_json(3), CommandOutcome::success(ordered_json{{"a", 1}})),
            "try { window.__vellamirResolve(3, true, {\"a\":1}); } catch (e) { console.error(e); }\n");
  EXPECT_EQ(resolve_script(ordered_json(4), CommandOutcome::failure("It's \"gone\".")),
            "try { window.__vellamirResolve(4, false, \"It's \\\"gone\\\".\"); } catch (e) { console.error(e); }\n");
  EXPECT_EQ(
      resolve_script(ordered_json(5), CommandOutcome::failure("Cancelled", kCancelledFailure)),
      "try { window.__vellamirResolve(5, false, \"Cancelled\", \"cancelled\"); } catch (e) { console.error(e); }\n");
  EXPECT_EQ(event_script("scan-progress", ordered_json{{"opId", 1}}),
            "try { if (window.__vellamirEvent) window.__vellamirEvent(\"scan-progress\", {\"opId\":1}); } "
            "catch (e) { console.error(e); }\n");
  EXPECT_EQ(js_literal(ordered_json("a\u2028b\u2029c</script>")), "\"a\\u2028b\\u2029c</script>\"");
  // The byte FF never occurs in UTF-8. It must come out as U+FFFD (EF BF BD) instead of making the
  // whole answer fail.
  EXPECT_EQ(js_literal(ordered_json(std::string("bad \xff byte"))), "\"bad \xef\xbf\xbd byte\"");
}

TEST(PageScripts, DocumentStartNamesTheTransportAndTheThemeHint) {
  EXPECT_EQ(document_start_script("dark"),
            "window.__VELLAMIR_TRANSPORT__ = \"webkit\";\nwindow.__VELLAMIR_THEME_HINT__ = \"dark\";\n");
  // Without a hint the line is still written, with null, while the project line is left out
  // altogether.
  EXPECT_EQ(document_start_script(std::nullopt),
            "window.__VELLAMIR_TRANSPORT__ = \"webkit\";\nwindow.__VELLAMIR_THEME_HINT__ = null;\n");
  // A project id is the user's data: it stays a string literal whatever it holds.
  EXPECT_EQ(document_start_script(std::nullopt, std::string("g-1\";alert(1)//</script>")),
            "window.__VELLAMIR_TRANSPORT__ = \"webkit\";\nwindow.__VELLAMIR_THEME_HINT__ = null;\n"
            "window.__VELLAMIR_OPEN_PROJECT__ = \"g-1\\\";alert(1)//</script>\";\n");
}

}  // namespace
}  // namespace vellamir::shell
