/*
 * Drives PlatformClient against a FakePlatform that records requests and plays back prepared
 * answers. The tests follow a call in order: whether it may be sent at all, what goes over the
 * wire, and how the answer or refusal is turned into a result. A route has to be registered with
 * on() before the call that needs it, and requests() then tells what was really sent. Expected
 * values are often built with the same fromRaw() readers, so these tests pin which JSON reaches a
 * reader rather than how it reads single fields.
 */
#include <gtest/gtest.h>

#include "ClientTestSupport.h"

namespace qvn {
namespace {

using nlohmann::json;
using test::FakePlatform;
using test::FakeResponse;
using testing::clientFor;
using Code = PlatformError::Code;

// One client call and the exact request it must produce. The target is written without the prefix,
// which the test adds.
struct EndpointCase {
  const char* name;
  std::function<bool(const PlatformClient&)> run;
  std::string method;
  std::string target;
  json body;  // null: no body
};

// Besides paths and bodies the table fixes the limits: usage days are held to 1 through 365 and
// activity rows to 1 through 200, so usage(1000) asks for days=365. The conversations limit goes
// out as given, even 0 or -4. Feedback sends its flag twice, as success and as quality 1 or 0.
TEST(WorkspaceTest, EveryOperationSendsItsRequest) {
  const json event1 = {{"kind", "bar_opened"}, {"count", 1}};
  const json event2 = {{"kind", "paste_back"}, {"count", 2}};
  const EndpointCase cases[] = {
      {"models", [](auto& c) { return c.models().ok(); }, "GET", "/models", nullptr},
      {"usage 30", [](auto& c) { return c.usage(30).ok(); }, "GET", "/usage?days=30", nullptr},
      {"usage 0 clamps to 1", [](auto& c) { return c.usage(0).ok(); }, "GET", "/usage?days=1",
       nullptr},
      {"usage 1000 clamps to 365", [](auto& c) { return c.usage(1000).ok(); }, "GET",
       "/usage?days=365", nullptr},
      {"activity 500 clamps to 200", [](auto& c) { return c.activity(500).ok(); }, "GET",
       "/activity?limit=200", nullptr},
      {"activity -3 clamps to 1", [](auto& c) { return c.activity(-3).ok(); }, "GET",
       "/activity?limit=1", nullptr},
      {"feedback helpful",
       [](auto& c) { return c.feedback("r1", "m1", true).ok(); },
       "POST",
       "/feedback",
       {{"request_id", "r1"}, {"target_id", "m1"}, {"success", true}, {"quality", 1}}},
      {"feedback unhelpful",
       [](auto& c) { return c.feedback("r1", "m1", false).ok(); },
       "POST",
       "/feedback",
       {{"request_id", "r1"}, {"target_id", "m1"}, {"success", false}, {"quality", 0}}},
      {"activity upload",
       [&](auto& c) {
         // Both events travel in a single request, in the given order, under "items".
         return c.logActivity({event1, event2}).ok();
       },
       "POST",
       "/usage/activity",
       {{"items", {event1, event2}}}},
      {"conversations 500 unclamped", [](auto& c) { return c.conversations(500).ok(); }, "GET",
       "/conversations?limit=500", nullptr},
      {"conversations 0 unclamped", [](auto& c) { return c.conversations(0).ok(); }, "GET",
       "/conversations?limit=0", nullptr},
      {"conversations negative", [](auto& c) { return c.conversations(-4).ok(); }, "GET",
       "/conversations?limit=-4", nullptr},
      {"conversation plain id", [](auto& c) { return c.conversation("abc-1_2").ok(); }, "GET",
       "/conversations/abc-1_2", nullptr},
      {"conversation id with slash and space", [](auto& c) { return c.conversation("a/b c").ok(); },
       "GET", "/conversations/a%2Fb%20c", nullptr},
      {"conversation id with query marks", [](auto& c) { return c.conversation("?x#y%;").ok(); },
       "GET", "/conversations/%3Fx%23y%25%3B", nullptr},
      {"conversation id beyond ASCII", [](auto& c) { return c.conversation("caf\xC3\xA9").ok(); },
       "GET", "/conversations/caf%C3%A9", nullptr},
      {"conversation id of kept marks", [](auto& c) { return c.conversation("a.b~c:d@e").ok(); },
       "GET", "/conversations/a.b~c:d@e", nullptr},
      {"rename",
       [](auto& c) { return c.renameConversation("c1", " New  title ").ok(); },
       "PATCH",
       "/conversations/c1",
       {{"title", " New  title "}}},
      {"delete one conversation",
       [](auto& c) { return c.deleteConversation(std::string("c1")).ok(); }, "DELETE",
       "/conversations/c1", nullptr},
      {"delete every conversation", [](auto& c) { return c.deleteAllConversations().ok(); },
       "DELETE", "/conversations", nullptr},
      {"memory", [](auto& c) { return c.memory().ok(); }, "GET", "/memory", nullptr},
      {"memory off",
       [](auto& c) { return c.setMemoryEnabled(false).ok(); },
       "PUT",
       "/memory/settings",
       {{"enabled", false}}},
      {"memory on",
       [](auto& c) { return c.setMemoryEnabled(true).ok(); },
       "PUT",
       "/memory/settings",
       {{"enabled", true}}},
      {"delete one memory", [](auto& c) { return c.deleteMemory(std::string("m 1")).ok(); },
       "DELETE", "/memory/m%201", nullptr},
      {"delete all memory", [](auto& c) { return c.deleteMemory(std::nullopt).ok(); }, "DELETE",
       "/memory", nullptr},
  };
  // The empty prefix matters as well: the target must then start directly with the endpoint path.
  for (const char* prefix : {"/api/v1", "/custom", ""}) {
    FakePlatform platform;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " under '" + prefix + "'");
      // The platform is shared by the cases, so without this the count of one request below would
      // fail from the second case on.
      platform.clearRequests();
      // The route is registered without its query: "/usage?days=30" under "/custom" becomes
      // "/custom/usage". A target without '?' stays whole, because find() then returns npos. An id
      // containing '?' is not cut, as it appears as %3F.
      const std::string path = prefix + c.target.substr(0, c.target.find('?'));
      // An empty object is enough for each of these calls to report success.
      platform.on(c.method, path, FakeResponse::json(json::object()));
      EXPECT_TRUE(c.run(clientFor(platform, "sk-w", prefix)));
      const auto seen = platform.requests();
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_EQ(seen[0].method, c.method);
      // Here the query counts too, which is where the clamped numbers and escaped ids are checked.
      EXPECT_EQ(seen[0].target, prefix + c.target);
      EXPECT_EQ(seen[0].header("authorization"), "Bearer sk-w");
      // A call without a body must not announce a content type either.
      if (c.body.is_null()) {
        EXPECT_EQ(seen[0].body, "");
        EXPECT_FALSE(seen[0].hasHeader("content-type"));
      } else {
        EXPECT_EQ(seen[0].json(), c.body);
        EXPECT_EQ(seen[0].header("content-type"), "application/json");
      }
    }
  }
}

// Without a key the reading calls succeed with nothing in them, so a caller can't tell this from
// an empty account by the result's error state.
TEST(WorkspaceTest, ReadingCallsWithoutKeySendNothing) {
  FakePlatform platform;
  const PlatformClient client = clientFor(platform, std::nullopt);
  const auto models = client.models();
  const auto usage = client.usage(30);
  const auto activity = client.activity(10);
  const auto conversations = client.conversations(10);
  const auto memory = client.memory();
  // This checks only that the calls succeeded; the contents are looked at below.
  ASSERT_TRUE(models && usage && activity && conversations && memory);
  EXPECT_TRUE(models->empty());
  // A missing report is nullopt inside a successful result, unlike the lists, which are merely
  // empty.
  EXPECT_EQ(*usage, std::nullopt);
  EXPECT_TRUE(activity->empty());
  EXPECT_TRUE(conversations->empty());
  EXPECT_EQ(*memory, std::nullopt);
  // This client has a key; it is the empty batch that makes the upload needless.
  EXPECT_TRUE(clientFor(platform, "sk").logActivity({}));
  EXPECT_TRUE(platform.requests().empty());

  // Writing calls go out all the same; the platform's refusal comes back as an error.
  platform.on("POST", "/api/v1/feedback", FakeResponse::json({{"detail", "No key."}}, 401));
  const auto feedback = client.feedback("r", "t", true);
  ASSERT_FALSE(feedback);
  // The "detail" text of the answer becomes the message, and the status sets the code.
  EXPECT_EQ(feedback.error(), PlatformError::forStatus(401, "No key."));
  // The only request recorded so far, so the reading calls sent none and the refused one was not
  // repeated.
  EXPECT_EQ(platform.requests().size(), 1u);
}

// One element that isn't an object empties the whole list instead of being skipped, and the call
// still succeeds. A caller therefore never sees a list that is silently short.
TEST(WorkspaceTest, ListsAreTakenWholeOrNotAtAll) {
  FakePlatform platform;
  const json three = json::array({{{"id", "a"}}, {{"id", "b"}}, {{"id", "c"}}});
  json mixed = three;
  // A number after three good objects: the expected result is no ids at all, not a, b and c.
  mixed.push_back(4);
  const struct {
    const char* name;
    FakeResponse answer;
    std::vector<std::string> ids;
  } cases[] = {
      {"three objects", FakeResponse::json({{"items", three}}), {"a", "b", "c"}},
      {"one number among them", FakeResponse::json({{"items", mixed}}), {}},
      {"array instead of object", FakeResponse::json(three), {}},
      {"items not an array", FakeResponse::json({{"items", {{"id", "a"}}}}), {}},
      {"no items", FakeResponse::json(json::object()), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The same route is registered anew for each case, so the test relies on the latest answer
    // replacing the one before.
    platform.on("GET", "/api/v1/models", c.answer);
    const auto models = clientFor(platform).models();
    ASSERT_TRUE(models);
    std::vector<std::string> ids;
    for (const auto& card : *models) ids.push_back(card.id);
    EXPECT_EQ(ids, c.ids);
  }

  // The extra pair of braces makes "items" an array with one object. With one pair fewer nlohmann
  // builds an object, as in the "items not an array" case above.
  platform.on("GET", "/api/v1/activity", FakeResponse::json({{"items", {{{"id", 5}}}}}));
  const auto rows = clientFor(platform).activity(50);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ(rows->front(), ActivityRow::fromRaw(json{{"id", 5}}));

  platform.on("GET", "/api/v1/conversations", FakeResponse::json({{"items", three}}));
  const auto list = clientFor(platform).conversations(50);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ(list->at(2), RemoteConversation::fromRaw(three[2]));
}

// An answer of the wrong shape counts as an empty one and does not fail the call; only a refusal
// by the platform, as at the end, gives an error.
TEST(WorkspaceTest, AnswersAreReadLeniently) {
  FakePlatform platform;
  const PlatformClient client = clientFor(platform);

  platform.on("GET", "/api/v1/usage", FakeResponse::json(json::array({1, 2})));
  const auto usage = client.usage(0);
  ASSERT_TRUE(usage && *usage);
  // The array is read like an empty object, and the report gets the clamped day count: 1, not the
  // 0 that was asked for.
  EXPECT_EQ(**usage, UsageReport::fromRaw(json::object(), 1));

  const json header = {{"id", "c1"}, {"title", "Trip"}, {"turns", 2}};
  const json turn = {{"seq", 1}, {"role", "assistant"}, {"content", "Hi"}};
  const struct {
    const char* name;
    json answer;
    size_t turns;
  } conversations[] = {
      {"with turns",
       [&] {
         json a = header;
         a["turns_list"] = {turn, turn};
         return a;
       }(),
       2},
      {"without turns", header, 0},
      {"turns with a stray value",
       [&] {
         json a = header;
         // The stray string voids both turns, not just itself, while the conversation's own fields
         // are still read.
         a["turns_list"] = {turn, "x"};
         return a;
       }(),
       0},
  };
  for (const auto& c : conversations) {
    SCOPED_TRACE(c.name);
    platform.on("GET", "/api/v1/conversations/c1", FakeResponse::json(c.answer));
    const auto result = client.conversation("c1");
    ASSERT_TRUE(result);
    // The header fields and the turns sit in the same object, so the whole answer goes to the
    // reader.
    EXPECT_EQ(result->first, RemoteConversation::fromRaw(c.answer));
    ASSERT_EQ(result->second.size(), c.turns);
    // Guards the access to the first element, which would be undefined on an empty vector.
    if (c.turns > 0) {
      EXPECT_EQ(result->second[0], RemoteTurn::fromRaw(turn));
    }
  }

  // Memory counts as enabled and belongs to "workspace" unless the answer says otherwise. The
  // number 0 switches it off, but the text "no" is ignored. With a stray item the list is dropped
  // while the subject "user" is kept, so each field falls back on its own.
  const json item = {{"id", 3}, {"content", "Likes tea"}};
  const struct {
    const char* name;
    json answer;
    bool enabled;
    std::string subject;
    size_t items;
  } memories[] = {
      {"empty object", json::object(), true, "workspace", 0},
      {"switched off", {{"enabled", false}}, false, "workspace", 0},
      {"off as number", {{"enabled", 0}}, false, "workspace", 0},
      {"enabled as text is ignored", {{"enabled", "no"}}, true, "workspace", 0},
      {"items only", {{"items", {item, item}}}, true, "workspace", 2},
      {"subject and stray item", {{"subject", "user"}, {"items", {item, 1}}}, true, "user", 0},
      {"not an object", json::array({1}), true, "workspace", 0},
  };
  for (const auto& c : memories) {
    SCOPED_TRACE(c.name);
    platform.on("GET", "/api/v1/memory", FakeResponse::json(c.answer));
    const auto memory = client.memory();
    // The first test is for the call's success, the second for the optional inside it, which is
    // empty when there is no key.
    ASSERT_TRUE(memory && *memory);
    EXPECT_EQ((*memory)->enabled, c.enabled);
    EXPECT_EQ((*memory)->subject, c.subject);
    ASSERT_EQ((*memory)->items.size(), c.items);
    if (c.items > 0) {
      EXPECT_EQ((*memory)->items[0], MemoryItem::fromRaw(item));
    }
  }

  platform.on("GET", "/api/v1/conversations/c9",
              FakeResponse::json({{"detail", "Conversation not found."}}, 404));
  const auto missing = client.conversation("c9");
  ASSERT_FALSE(missing);
  // Comparing the whole error also covers the status and the absent request id.
  EXPECT_EQ(missing.error(), PlatformError::forStatus(404, "Conversation not found."));
}

// A missing id must not be able to reach the one-conversation deletion, where it once meant
// "delete them all".
template <class Id>
concept DeletesOneBy = requires(const PlatformClient& client, Id id) {
  client.deleteConversation(id);
};
// Checked while compiling: the build stops if deleteConversation ever takes nullopt or an
// optional. deleteMemory differs on purpose of its interface: there nullopt stands for all memory,
// as the request table shows.
static_assert(DeletesOneBy<std::string>);
static_assert(!DeletesOneBy<std::nullopt_t>);
static_assert(!DeletesOneBy<std::optional<std::string>>);

// Escaping can't help with these ids. An empty one leaves no segment after "/conversations/", and
// since dots are kept as they are, "." and ".." would be dot segments, which URL handling may
// resolve to the collection or its parent. For a deletion that would hit far more than one item.
TEST(WorkspaceTest, IdsThatNameNoSingleItemAreRefusedBeforeSending) {
  FakePlatform platform;
  const PlatformClient client = clientFor(platform);
  for (const std::string& id : {std::string(), std::string("."), std::string("..")}) {
    SCOPED_TRACE("'" + id + "'");
    const auto get = client.conversation(id);
    const auto rename = client.renameConversation(id, "t");
    const auto remove = client.deleteConversation(id);
    // A present but empty id must be refused here, not taken for the nullopt that deletes
    // everything.
    const auto forget = client.deleteMemory(id);
    ASSERT_FALSE(get);
    ASSERT_FALSE(rename);
    ASSERT_FALSE(remove);
    ASSERT_FALSE(forget);
    const PlatformError badConversation =
        PlatformError::local(Code::validation, "The conversation id is not valid.");
    EXPECT_EQ(get.error(), badConversation);
    EXPECT_EQ(rename.error(), badConversation);
    EXPECT_EQ(remove.error(), badConversation);
    EXPECT_EQ(forget.error(),
              PlatformError::local(Code::validation, "The memory id is not valid."));
  }
  // Covers all twelve calls, so the refusals came from the client and not from the platform.
  EXPECT_TRUE(platform.requests().empty());
}

// The byte FF can't occur in UTF-8, and nlohmann refuses to write such a string as JSON. The
// failure must come back as an api error with a message, not as an exception out of the call.
TEST(WorkspaceTest, BodyThatCannotBeWrittenSendsNothing) {
  FakePlatform platform;
  const auto sent = clientFor(platform).logActivity({{{"kind", "bad \xFF text"}}});
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().code, Code::api);
  EXPECT_FALSE(sent.error().message.empty());
  EXPECT_TRUE(platform.requests().empty());
}

// Escaping works byte by byte, so the two bytes of an accented letter become %C3%A9. A slash,
// question mark or hash would end the segment and is encoded, and so is the percent sign itself:
// "100%" gives "100%25". Marks such as ':' and '@' are allowed in a path segment and stay. An
// empty id passes through unchanged, so refusing it is left to the calls.
TEST(WorkspaceTest, EscapeKeepsAnIdToOnePathSegment) {
  const struct {
    std::string id;
    std::string escaped;
  } cases[] = {
      {"abc-DEF_123", "abc-DEF_123"},
      {"a/b", "a%2Fb"},
      {"a b", "a%20b"},
      {"100%", "100%25"},
      {"q?x=1#f", "q%3Fx=1%23f"},
      {"!$&'()*+,-.:=@_~", "!$&'()*+,-.:=@_~"},
      {"semi;colon", "semi%3Bcolon"},
      {"\xC3\xA9\xE2\x9C\x93", "%C3%A9%E2%9C%93"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(PlatformClient::escape(c.id), c.escaped) << c.id;
}

}  // namespace
}  // namespace qvn
