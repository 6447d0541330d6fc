// The believable workspace that FakePlatform::serveDemoWorkspace installs.

#include <algorithm>
#include <atomic>
#include <ctime>
#include <sstream>

#include "support/FakePlatform.h"

namespace qvn::test {

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Seconds since the Unix epoch as a double, fraction kept. Times in the demo data are offsets from
// this value, so the workspace looks recent whenever it is served.
double nowSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Formats the moment as a UTC date such as 2024-05-01, dropping the fraction of a second. UTC has
// no daylight saving shift, so steps of 86400 seconds give consecutive dates in usage().
std::string dayLabel(double seconds) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm parts{};
  gmtime_r(&time, &parts);
  // The date takes ten characters and a terminator, so 16 bytes leave room to spare.
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
  return text;
}

// Accepts a bearer token whatever its value, as long as it isn't empty: "Bearer " is exactly 7
// characters and is refused, while "Bearer x" has 8 and passes. The /me handler relies on this
// check before it cuts off those 7 characters.
bool hasKey(const RecordedRequest& request) {
  const std::string value = request.header("authorization");
  return value.size() > 7 && value.starts_with("Bearer ");
}

FakeResponse refused() {
  return FakeResponse::json({{"detail", "Missing or invalid API key."}}, 401);
}

// The account body shared by /me and by the approved device poll, so both describe the same user.
// The key id shows at most the first 8 characters of the token: "qvn_demo_key" becomes
// "key_qvn_demo".
json signInAnswer(const std::string& token) {
  return {{"account", {{"id", "ws_demo"}, {"name", "Demo workspace"}, {"plan", "team"}}},
          {"plan", {{"name", "Team"}}},
          {"user", {{"email", "ada@example.com"}, {"name", "Ada Lovelace"}}},
          {"key", {{"id", "key_" + token.substr(0, std::min<size_t>(token.size(), 8))}}},
          {"edition", "cloud"}};
}

// The list is built on the first call and then shared by reference, so it must stay immutable. The
// entries differ in shape on purpose of coverage: lumen-code has no benchmarks, and pebble-local
// has no vendor, is disabled and carries its price under "pricing" instead of "model". Ids used by
// usage(), activity() and chatAnswer() must match the ones here.
const json& models() {
  static const json list = json::array({
      {{"id", "swift-mini"},
       {"name", "Swift Mini"},
       {"vendor_name", "Northwind"},
       {"latency_ms", 420},
       {"quality_prior", 0.71},
       {"model",
        {{"input_usd_per_1m", 0.15},
         {"output_usd_per_1m", 0.6},
         {"benchmarks", {{"intelligence_index", 48}}}}},
       {"capabilities", {{"context_window", 128000}, {"modalities", {"text", "image"}}}},
       {"stats", {{"requests", 1840}, {"success_rate", 0.995}, {"cost_usd", 0.82}}}},
      {{"id", "atlas-large"},
       {"name", "Atlas Large"},
       {"vendor_name", "Meridian"},
       {"latency_ms", 1650},
       {"quality_prior", 0.92},
       {"model",
        {{"reasoning", true},
         {"input_usd_per_1m", 3.0},
         {"output_usd_per_1m", 15.0},
         {"benchmarks", {{"intelligence_index", 71}}}}},
       {"capabilities", {{"context_window", 200000}, {"modalities", {"text", "image"}}}},
       {"stats", {{"requests", 512}, {"success_rate", 0.99}, {"cost_usd", 6.41}}}},
      {{"id", "lumen-code"},
       {"name", "Lumen Code"},
       {"vendor_name", "Brightline"},
       {"latency_ms", 980},
       {"quality_prior", 0.86},
       {"model", {{"input_usd_per_1m", 1.1}, {"output_usd_per_1m", 4.4}}},
       {"capabilities", {{"context_window", 256000}, {"modalities", {"text"}}}},
       {"stats", {{"requests", 733}, {"success_rate", 0.987}, {"cost_usd", 2.05}}}},
      {{"id", "pebble-local"},
       {"name", "Pebble (self-hosted)"},
       {"kind", "llm"},
       {"enabled", false},
       {"latency_ms", 300},
       {"pricing", {{"usd_per_1m_tokens", 0}}},
       {"capabilities", {{"context_window", 32000}, {"modalities", {"text"}}}},
       {"stats", {{"requests", 0}, {"cost_usd", 0}}}},
  });
  return list;
}

// Builds the daily series first and derives the breakdowns from its total, so the request counts
// agree. The numbers come from the day offset alone, which makes them repeatable; the dates move
// with the clock. Expects days to be at least 1, which the /usage handler ensures by clamping.
json usage(long days) {
  const double now = nowSeconds();
  json daily = json::array();
  long total = 0;
  long today = 0;
  // Counts down so that the oldest day comes first and today, offset 0, comes last. Today gets 40
  // + 0 - 25 = 15 requests, yesterday 40 + 37 - 25 = 52 and the day before 40 + 19 = 59. The dip
  // is tied to the offset, not to the calendar's weekend, and 15 is the lowest count the formula
  // can give.
  for (long back = days - 1; back >= 0; --back) {
    // A gentle weekly rhythm, so the chart looks like a real team's week.
    const long requests = 40 + (back * 37) % 55 + ((back % 7) < 2 ? -25 : 0);
    // Two failures on each ninth day counted back from today, so today shows 13 of its 15 requests
    // as ok. The minimum of 15 requests keeps this from going negative.
    const long ok = requests - (back % 9 == 0 ? 2 : 0);
    daily.push_back({{"day", dayLabel(now - static_cast<double>(back) * 86400.0)},
                     {"requests", requests},
                     {"ok", ok},
                     {"tokens", requests * 1830},
                     {"cost_usd", static_cast<double>(requests) * 0.0042},
                     {"mean_latency_ms", 700.0 + static_cast<double>((back * 53) % 400)}});
    total += requests;
    if (back == 0) today = requests;
  }
  // In each breakdown the last entry takes what integer division leaves over, so the requests add
  // up to the total: 15 splits into 9 and 6 by app, and into 7, 5 and 3 by target. The token rates
  // also add up to the daily 1830 (1100 + 730, and 800 + 600 + 430), and the cost rates to 0.0042.
  // Change one rate and its partners must change too.
  return {{"days", days},
          {"total", total},
          {"today", today},
          {"daily", daily},
          {"by_app", json::array({{{"app", "desktop-mac"},
                                   {"requests", total * 3 / 5},
                                   {"ok", total * 3 / 5 - 3},
                                   {"tokens", total * 1100},
                                   {"cost_usd", static_cast<double>(total) * 0.0025}},
                                  {{"app", "api"},
                                   {"requests", total - total * 3 / 5},
                                   {"ok", total - total * 3 / 5},
                                   {"tokens", total * 730},
                                   {"cost_usd", static_cast<double>(total) * 0.0017}}})},
          {"by_target", json::array({{{"target_id", "swift-mini"},
                                      {"requests", total / 2},
                                      {"ok", total / 2},
                                      {"tokens", total * 800},
                                      {"cost_usd", static_cast<double>(total) * 0.0008}},
                                     {{"target_id", "lumen-code"},
                                      {"requests", total / 3},
                                      {"ok", total / 3 - 1},
                                      {"tokens", total * 600},
                                      {"cost_usd", static_cast<double>(total) * 0.0014}},
                                     {{"target_id", "atlas-large"},
                                      {"requests", total - total / 2 - total / 3},
                                      {"ok", total - total / 2 - total / 3},
                                      {"tokens", total * 430},
                                      {"cost_usd", static_cast<double>(total) * 0.002}}})}};
}

// Lists recent requests, newest first, with ids falling from 9100 and times 613 seconds apart.
// Holds at most 40 rows however large the limit is, so a caller asking for 200 still gets 40; a
// limit of 0 or less gives an empty list.
json activity(long limit) {
  static const char* targets[] = {"swift-mini", "lumen-code", "atlas-large"};
  const double now = nowSeconds();
  json items = json::array();
  for (long i = 0; i < limit && i < 40; ++i) {
    // Rows 4, 15, 26 and 37 are failures and carry status 502, so a list of five rows or more
    // shows both results.
    const bool ok = i % 11 != 4;
    json row = {{"id", 9100 - i},
                {"ts", now - static_cast<double>(i) * 613.0},
                {"endpoint", "/v1/chat/completions"},
                {"target_id", targets[i % 3]},
                {"ok", ok},
                {"status", ok ? 200 : 502},
                {"latency_ms", 380.0 + static_cast<double>((i * 97) % 1500)},
                {"tokens", 200 + (i * 131) % 2400},
                {"cost_usd", 0.0004 + static_cast<double>(i % 5) * 0.0011},
                {"request_id", "req_demo_" + std::to_string(9100 - i)},
                {"app", i % 4 == 3 ? "api" : "desktop-mac"}};
    // Rows 1, 7, 13 and so on have feedback; the others lack the key altogether, so a reader has
    // to cope with its absence.
    if (i % 6 == 1) row["outcome"] = {{"reports", 1}, {"success", true}, {"quality", 1}};
    items.push_back(row);
  }
  return {{"items", items}};
}

// Conversations and memory change under rename and delete, like the real workspace's.
struct DemoState {
  // Guards conversations, turns, memory and polls, which the route handlers read and change. It is
  // not recursive, so keepTurn(), which locks it, must not be called with it held.
  std::mutex mutex;
  // One header per conversation, most recent creation first, with "turns" as a count. The messages
  // themselves are in the map below under the same id, and the two must be changed together.
  json conversations = json::array();
  std::map<std::string, json> turns;
  json memory;
  // Atomic because chatAnswer() increments it without taking the mutex. It is never reset, so
  // request ids and generated conversation ids don't repeat within one workspace, even after all
  // conversations are deleted.
  std::atomic<long> chats{0};
  // How often each device code has been polled; a code not seen before starts at 0.
  std::map<std::string, int> polls;
};

// Fills the state before a route can reach it, so no lock is needed here. The handlers share the
// result through the shared_ptr, which keeps it alive as long as one of them holds a copy.
std::shared_ptr<DemoState> makeState() {
  auto state = std::make_shared<DemoState>();
  const double now = nowSeconds();
  struct Seed {
    const char* id;
    const char* title;
    const char* client;
    const char* target;
    const char* question;
    const char* answer;
    // Seconds between now and the conversation's last update. The question is dated 120 seconds
    // before the answer.
    double age;
  };
  // Ordered from newest to oldest, because the conversation list is served in stored order and is
  // not sorted. keepTurn() keeps to the same order by inserting new conversations at the front.
  const Seed seeds[] = {
      {"conv_release_notes", "Release notes for 2.4", "desktop-mac", "swift-mini",
       "Draft short release notes for version 2.4: faster sync, dark mode fixes.",
       "Version 2.4 makes sync up to twice as fast and fixes several dark mode glitches.", 3600},
      {"conv_sql_window", "Window functions in SQL", "desktop-mac", "lumen-code",
       "How do I compute a running total per customer in SQL?",
       "Use SUM(amount) OVER (PARTITION BY customer_id ORDER BY created_at).", 86400},
      {"conv_trip_plan", "Three days in Lisbon", "web", "atlas-large",
       "Plan three relaxed days in Lisbon with good food.",
       "Day one: Alfama and the castle; day two: Belem; day three: LX Factory and the river.",
       3 * 86400},
  };
  for (const Seed& seed : seeds) {
    // The count of 2 has to match the two messages stored below, since later chats go on from the
    // stored list and overwrite this number with its size.
    state->conversations.push_back({{"id", seed.id},
                                    {"title", seed.title},
                                    {"client", seed.client},
                                    {"turns", 2},
                                    {"last_target", seed.target},
                                    {"created_at", now - seed.age - 120},
                                    {"updated_at", now - seed.age}});
    state->turns[seed.id] = json::array({{{"seq", 1},
                                          {"role", "user"},
                                          {"content", seed.question},
                                          {"created_at", now - seed.age - 120}},
                                         {{"seq", 2},
                                          {"role", "assistant"},
                                          {"content", seed.answer},
                                          {"target", seed.target},
                                          {"request_id", std::string("req_") + seed.id},
                                          {"cost_usd", 0.0021},
                                          {"created_at", now - seed.age}}});
  }
  // The ids must match the delete routes that serveDemoWorkspace() registers one by one. The third
  // item has "disabled_at", which the other two lack, so both forms appear.
  state->memory = {
      {"enabled", true},
      {"subject", "workspace"},
      {"items", json::array({{{"id", "mem_1"},
                              {"kind", "preference"},
                              {"content", "Prefers concise answers with code samples."},
                              {"uses", 14},
                              {"updated_at", now - 5 * 86400}},
                             {{"id", "mem_2"},
                              {"kind", "fact"},
                              {"content", "Works on the billing service in Go."},
                              {"uses", 6},
                              {"updated_at", now - 2 * 86400}},
                             {{"id", "mem_3"},
                              {"kind", "note"},
                              {"content", "Asked not to use emoji."},
                              {"uses", 2},
                              {"updated_at", now - 9 * 86400},
                              {"disabled_at", now - 86400}}})}};
  return state;
}

// Reads a whole number from the query and forces it into low..high. With the bounds for days, 0
// gives 1 and 1000 gives 365. A missing parameter, text that isn't a number, or a number too large
// for a long gives the fallback, which is not clamped and so must lie within the range itself.
long clampedParam(const RecordedRequest& request, std::string_view name, long fallback, long low,
                  long high) {
  const auto text = request.queryParam(name);
  if (!text) return fallback;
  // std::stol throws both for text without a leading number and for overflow; catching both here
  // keeps a bad query from failing the request.
  try {
    return std::clamp(std::stol(*text), low, high);
  } catch (...) {
    return fallback;
  }
}

// The latest message with the role "user" wins, since each match overwrites the one before.
// Content that isn't a plain string is skipped, and a body without usable messages gives an empty
// string, which chatAnswer() answers with a greeting.
std::string lastUserMessage(const RecordedRequest& request) {
  const json body = request.json();
  std::string question;
  // The order of the checks matters: on a const json, operator[] with a missing key is undefined
  // behaviour, so contains() has to come first.
  if (body.is_object() && body.contains("messages") && body["messages"].is_array()) {
    for (const auto& message : body["messages"]) {
      if (message.is_object() && message.value("role", "") == "user" &&
          message.contains("content") && message["content"].is_string()) {
        question = message["content"].get<std::string>();
      }
    }
  }
  return question;
}

// Reading, renaming and deleting one conversation; chats add conversations as they go.
void serveConversation(FakePlatform& platform, const std::shared_ptr<DemoState>& state,
                       const std::string& prefix, const std::string& id) {
  const std::string path = prefix + "/conversations/" + id;
  // The pointer leads into the shared array, so the mutex must be held from the call until the
  // last use: an insertion or removal can move or destroy the header. The captures are copies
  // because the handlers run after serveConversation() has returned.
  auto find = [state, id]() -> json* {
    for (auto& conversation : state->conversations) {
      if (conversation["id"] == id) return &conversation;
    }
    return nullptr;
  };
  platform.on("GET", path, [state, id, find](const RecordedRequest& request) {
    if (!hasKey(request)) return refused();
    std::lock_guard lock(state->mutex);
    json* header = find();
    // The routes stay registered after a conversation is deleted, so this lookup is what turns a
    // later read into a 404.
    if (!header) return FakeResponse::json({{"detail", "Conversation not found."}}, 404);
    // Works on a copy so that the message list goes into the answer without being stored in the
    // header, where "turns" stays a count.
    json answer = *header;
    answer["turns_list"] = state->turns[id];
    return FakeResponse::json(answer);
  });
  platform.on("PATCH", path, [state, find](const RecordedRequest& request) {
    if (!hasKey(request)) return refused();
    const json body = request.json();
    // The type is checked before anything changes, so a refused request leaves the header as it
    // was. An empty string counts as a title here.
    if (!body.is_object() || !body.contains("title") || !body["title"].is_string()) {
      return FakeResponse::json({{"detail", "A title is required."}}, 422);
    }
    std::lock_guard lock(state->mutex);
    json* header = find();
    if (!header) return FakeResponse::json({{"detail", "Conversation not found."}}, 404);
    (*header)["title"] = body["title"];
    (*header)["updated_at"] = nowSeconds();
    return FakeResponse::json(*header);
  });
  platform.on("DELETE", path, [state, id](const RecordedRequest& request) {
    if (!hasKey(request)) return refused();
    std::lock_guard lock(state->mutex);
    auto& list = state->conversations;
    // Removes the header while the others keep their order, and the messages go with it under the
    // same lock. An unknown id removes nothing and gets the same empty answer, so deleting twice
    // does no harm.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const json& conversation) { return conversation["id"] == id; }),
               list.end());
    state->turns.erase(id);
    return FakeResponse::empty();
  });
}

// Adds the question and the answer to the conversation, creating it when it is unknown;
// returns how many turns it holds now.
long keepTurn(DemoState& state, const std::string& id, const std::string& title,
              const std::string& question, const std::string& answer, const std::string& target,
              const std::string& requestId) {
  // Held for the whole update, so a reader sees the header's count and the stored messages in
  // agreement. It is released on return, before chatAnswer() registers routes.
  std::lock_guard lock(state.mutex);
  const double now = nowSeconds();
  json* header = nullptr;
  for (auto& conversation : state.conversations) {
    if (conversation["id"] == id) header = &conversation;
  }
  if (!header) {
    // Goes to the front to keep the list newest first. The count starts at 0 and is set from the
    // stored messages below. An existing conversation keeps its place and its title.
    state.conversations.insert(state.conversations.begin(),
                               json{{"id", id},
                                    {"title", title.empty() ? "New conversation" : title},
                                    {"client", "desktop-mac"},
                                    {"turns", 0},
                                    {"created_at", now}});
    // The pointer is taken after the insertion, because inserting can move the array's elements.
    header = &state.conversations.front();
  }
  json& turns = state.turns[id];
  // For a new id the map has just created a null value; it becomes an empty array so that the
  // messages are numbered from 1.
  if (!turns.is_array()) turns = json::array();
  turns.push_back(
      {{"seq", turns.size() + 1}, {"role", "user"}, {"content", question}, {"created_at", now}});
  // The size is read again after the question was added, so a first exchange gets seq 1 and 2 and
  // a second one gets 3 and 4.
  turns.push_back({{"seq", turns.size() + 1},
                   {"role", "assistant"},
                   {"content", answer},
                   {"target", target},
                   {"request_id", requestId},
                   {"cost_usd", 0.0006},
                   {"created_at", now}});
  (*header)["turns"] = turns.size();
  (*header)["last_target"] = target;
  (*header)["updated_at"] = now;
  return static_cast<long>(turns.size());
}

// Answers a chat with a stream of events: a reasoning note, the answer word by word, the routing
// details, then the end marker. When the request asks for a conversation, the exchange is also
// stored, and a new conversation gets its own routes on the platform.
FakeResponse chatAnswer(FakePlatform& platform, const std::shared_ptr<DemoState>& shared,
                        const std::string& prefix, const RecordedRequest& request) {
  DemoState& state = *shared;
  if (!hasKey(request)) return refused();
  // Comes after the key check, so refused requests use up no number. The first accepted chat is 1
  // and gets the request id "req_chat_1001".
  const long number = ++state.chats;
  const std::string requestId = "req_chat_" + std::to_string(1000 + number);
  const std::string asked = lastUserMessage(request);
  std::string question = asked;
  // Chooses the target by plain, case-sensitive search: "SQL" leads to lumen-code, "sql" alone to
  // swift-mini. The search runs before the question is shortened, so a word near the end of a long
  // question still counts.
  const bool code = question.find("code") != std::string::npos ||
                    question.find("SQL") != std::string::npos ||
                    question.find("function") != std::string::npos;
  const std::string target = code ? "lumen-code" : "swift-mini";
  // Shortens the text for the title and the quotation in the answer: 61 characters become 57 plus
  // three dots, 60 in all. The full text stays in asked, which is what gets stored as the user's
  // message.
  if (question.size() > 60) question = question.substr(0, 57) + "...";
  const std::string answer =
      question.empty()
          ? "Hello! Ask me anything and I will route it to the model that fits best."
          : "Here is a routed answer to \"" + question +
                "\". The router picked a model that balances quality, cost and speed for "
                "this request, and the reply streams in word by word.";

  std::vector<StreamStep> steps;
  steps.push_back(
      StreamStep::event(json{{"choices", json::array({{{"delta",
                                                        {{"reasoning_content",
                                                          "Weighing quality against cost for this "
                                                          "request."}}}}})}}
                            .dump(),
                        60ms));
  std::istringstream words(answer);
  std::string word;
  bool first = true;
  while (words >> word) {
    // Each piece after the first brings its own leading space, so a client that joins "Here", "
    // is" and " a" gets the sentence back. Splitting on whitespace means that line breaks within a
    // quoted question arrive as single spaces.
    const std::string piece = first ? word : " " + word;
    first = false;
    steps.push_back(StreamStep::event(
        json{{"choices", json::array({{{"delta", {{"content", piece}}}}})}}.dump(), 35ms));
  }
  json meta = {{"request_id", requestId},
               {"target", target},
               {"confidence", code ? 0.91 : 0.84},
               {"cost_usd", code ? 0.0031 : 0.0006},
               {"latency_ms", code ? 1240 : 610},
               {"fallback", false},
               {"provider", code ? "Brightline" : "Northwind"},
               {"tokens_saved", 180}};
  const json body = request.json();
  // Without a true "conversation" flag under "qvn" the chat is answered but not stored, and the
  // details carry no "conversation" entry.
  if (body.is_object() && body.contains("qvn") && body["qvn"].is_object() &&
      body["qvn"].value("conversation", false)) {
    const json& qvn = body["qvn"];
    // An id sent by the client is used even when no such conversation exists; keepTurn() then
    // creates it. Otherwise the chat number makes the id, such as "conv_new_3" for the third chat.
    const bool known = qvn.contains("conversation_id") && qvn["conversation_id"].is_string();
    const std::string id =
        known ? qvn["conversation_id"].get<std::string>() : "conv_new_" + std::to_string(number);
    const long turns = keepTurn(state, id, question, asked, answer, target, requestId);
    // Two stored turns mean that this exchange is the first, so the conversation needs its read,
    // rename and delete routes now. An id whose messages were deleted counts as new again.
    if (turns == 2) serveConversation(platform, shared, prefix, id);
    // The stored turns are single messages, while this count is in exchanges: 4 stored messages
    // are reported as 2.
    meta["conversation"] = {{"id", id},
                            {"new", turns == 2},
                            {"turns", turns / 2},
                            {"memories_used", 1},
                            {"memory", true}};
  }
  // The routing details have to precede the [DONE] event, which marks the end of the stream for
  // clients of this chat format.
  steps.push_back(StreamStep::event(json{{"quorvane", meta}}.dump(), 20ms));
  steps.push_back(StreamStep::event("[DONE]"));
  return FakeResponse::sse(std::move(steps))
      .withHeader("X-Request-Id", requestId)
      .withHeader("X-QVN-Target", target)
      .withHeader("X-QVN-Trace-Id", "trace_" + requestId);
}

}  // namespace

// Registers the routes over one shared state. The prefix goes before the account and workspace
// paths, while /device, /whoami and /v1/chat/completions are served without it.
void FakePlatform::serveDemoWorkspace(const std::string& prefix) {
  auto state = makeState();
  const std::string base = baseUrl();

  // The sign-in starts here, before the client has a key, so no key is checked. The base address
  // is captured by value, as the handler outlives this call.
  on("POST", prefix + "/auth/device/code", [base](const RecordedRequest&) {
    return FakeResponse::json({{"device_code", "demo-device-code"},
                               {"user_code", "QVN-4821"},
                               {"verification_uri", base + "/device"},
                               {"verification_uri_complete", base + "/device?user_code=QVN-4821"},
                               {"expires_in", 600},
                               {"interval", 1}});
  });
  on("GET", "/device",
     FakeResponse::text("<html><body><h1>Code QVN-4821 approved</h1>"
                        "<p>You can go back to the application.</p></body></html>",
                        "text/html"));
  // The first poll of each device code is pending; the next one is approved.
  on("POST", prefix + "/auth/device/token", [state](const RecordedRequest& request) {
    const json body = request.json();
    const std::string code = body.is_object() ? body.value("device_code", "") : "";
    // A body that isn't an object and an absent or empty code end here, before a poll is counted.
    if (code.empty()) return FakeResponse::json({{"error", "invalid_request"}}, 400);
    int polls = 0;
    {
      std::lock_guard lock(state->mutex);
      polls = ++state->polls[code];
    }
    // The count is 1 on the first poll and 2 on the second, so the second poll and those after it
    // are approved. As in the OAuth device flow, "pending" is sent as an error with status 400,
    // which the client has to take as a reason to poll again.
    if (polls < 2) return FakeResponse::json({{"error", "authorization_pending"}}, 400);
    json answer = signInAnswer("qvn_demo_key");
    answer["access_token"] = "qvn_demo_key";
    answer["token_type"] = "bearer";
    return FakeResponse::json(answer);
  });
  on("GET", prefix + "/me", [](const RecordedRequest& request) {
    if (!hasKey(request)) return refused();
    // Cuts off "Bearer ", which hasKey() has just confirmed, so the key id in the answer reflects
    // the key that was sent.
    return FakeResponse::json(signInAnswer(request.header("authorization").substr(7)));
  });
  // Reports whether a key came with the request instead of refusing one without it.
  on("GET", "/whoami", [](const RecordedRequest& request) {
    return FakeResponse::json({{"authenticated", hasKey(request)}, {"edition", "demo"}});
  });

  on("GET", prefix + "/models", [](const RecordedRequest& request) {
    if (!hasKey(request)) return refused();
    return FakeResponse::json({{"items", models()}});
  });
  on("GET", prefix + "/usage", [](const RecordedRequest& request) {
    if (!hasKey(request)) return refused();
    return FakeResponse::json(usage(clampedParam(request, "days", 30, 1, 365)));
  });
  on("GET", prefix + "/activity", [](const RecordedRequest& request) {
    if (!hasKey(request)) return refused();
    // Accepts limits up to 200 and defaults to 50, though activity() stops at 40 rows, so the
    // default also gives 40.
    return FakeResponse::json(activity(clampedParam(request, "limit", 50, 1, 200)));
  });
  on("POST", prefix + "/feedback", [](const RecordedRequest& request) {
    return hasKey(request) ? FakeResponse::json({{"ok", true}}) : refused();
  });
  on("POST", prefix + "/usage/activity", [](const RecordedRequest& request) {
    return hasKey(request) ? FakeResponse::json({{"ok", true}}) : refused();
  });

  on("GET", prefix + "/conversations", [state](const RecordedRequest& request) {
    if (!hasKey(request)) return refused();
    std::lock_guard lock(state->mutex);
    return FakeResponse::json({{"items", state->conversations}});
  });
  on("DELETE", prefix + "/conversations", [state](const RecordedRequest& request) {
    if (!hasKey(request)) return refused();
    std::lock_guard lock(state->mutex);
    // Headers and messages are cleared under one lock. The chat counter is left alone, so
    // conversations created later don't reuse an earlier id.
    state->conversations = json::array();
    state->turns.clear();
    return FakeResponse::empty();
  });
  std::vector<std::string> ids;
  // Gives each seeded conversation its routes up front; those created by chats get theirs in
  // chatAnswer().
  for (const auto& conversation : state->conversations) ids.push_back(conversation["id"]);
  for (const std::string& id : ids) serveConversation(*this, state, prefix, id);

  on("GET", prefix + "/memory", [state](const RecordedRequest& request) {
    if (!hasKey(request)) return refused();
    std::lock_guard lock(state->mutex);
    return FakeResponse::json(state->memory);
  });
  on("PUT", prefix + "/memory/settings", [state](const RecordedRequest& request) {
    if (!hasKey(request)) return refused();
    const json body = request.json();
    // Requiring a real boolean keeps "enabled" the same type for those who read /memory; a string
    // such as "true" is refused with 422.
    if (!body.is_object() || !body.contains("enabled") || !body["enabled"].is_boolean()) {
      return FakeResponse::json({{"detail", "\"enabled\" must be a boolean."}}, 422);
    }
    std::lock_guard lock(state->mutex);
    state->memory["enabled"] = body["enabled"];
    return FakeResponse::json({{"enabled", body["enabled"]}});
  });
  on("DELETE", prefix + "/memory", [state](const RecordedRequest& request) {
    if (!hasKey(request)) return refused();
    std::lock_guard lock(state->mutex);
    // Empties the list but keeps it an array, and leaves "enabled" and "subject" as they were, so
    // /memory keeps its shape.
    state->memory["items"] = json::array();
    return FakeResponse::empty();
  });
  // No route here adds memory items, so fixed paths for the three seeded ids cover them all.
  for (const char* id : {"mem_1", "mem_2", "mem_3"}) {
    on("DELETE", prefix + "/memory/" + id, [state, id = std::string(id)](const RecordedRequest& r) {
      if (!hasKey(r)) return refused();
      std::lock_guard lock(state->mutex);
      auto& items = state->memory["items"];
      // Deleting an item that is already gone changes nothing and gets the same empty answer.
      items.erase(std::remove_if(items.begin(), items.end(),
                                 [&](const json& item) { return item["id"] == id; }),
                  items.end());
      return FakeResponse::empty();
    });
  }

  // Captures the platform itself because chatAnswer() registers further routes while a request is
  // being answered. The platform therefore has to outlive this handler, and on() has to be usable
  // at that moment.
  on("POST", "/v1/chat/completions", [this, state, prefix](const RecordedRequest& request) {
    return chatAnswer(*this, state, prefix, request);
  });
}

}  // namespace qvn::test
