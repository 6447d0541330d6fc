// The workspace's catalogue, usage, request log, conversations and memory.

#include <algorithm>

#include "qvnkit/client/PlatformClient.h"
#include "qvnkit/core/Lenient.h"

namespace qvn {

namespace {

using nlohmann::json;

// An id that would not name one item: empty addresses the whole collection, "." and ".." a
// different path once the server normalises it.
bool isSingleItemId(const std::string& id) {
  // The test is exact: "..." or "a/b" passes here and relies on escape() when the path is built.
  return !id.empty() && id != "." && id != "..";
}

// Made locally, so the error carries status 0 and no request id. The callers return it before they
// build a URL, which means no request has been sent. The noun completes the sentence: "memory"
// gives "The memory id is not valid."
PlatformError badId(std::string_view noun) {
  return PlatformError::local(PlatformError::Code::validation,
                              "The " + std::string(noun) + " id is not valid.");
}

std::string decimal(std::int64_t value) {
  return std::to_string(value);
}

}  // namespace

// The list holds pointers to JSON objects, not copies, so a caller must keep its answer alive
// until it has finished reading them. The callers here do so by holding `answer` in a local
// variable for the whole loop.
std::vector<const json*> PlatformClient::items(const std::optional<json>& answer) {
  return lenient::objectList(objectOrEmpty(answer), "items");
}

PlatformResult<std::vector<ModelCard>> PlatformClient::models() const {
  // Without a key no request is made and the result is a success with an empty list, so a caller
  // that must tell "signed out" from "nothing listed" has to check the key itself.
  if (!apiKey_) return std::vector<ModelCard>{};
  auto answer = call(url("/models"), "GET", std::nullopt, true, "The catalogue");
  if (!answer) return answer.error();
  std::vector<ModelCard> cards;
  for (const json* item : items(answer->json)) cards.push_back(ModelCard::fromRaw(*item));
  return cards;
}

PlatformResult<std::optional<UsageReport>> PlatformClient::usage(std::int64_t days) const {
  // Success with an empty optional means there was no key to ask with; a refused or failed call
  // gives an error instead.
  if (!apiKey_) return std::optional<UsageReport>{};
  // The range is 1 to 365 days: 0 becomes 1 and 1000 becomes 365. The same clamped number goes
  // into the query and into the report, so the report is built for the period that was asked for,
  // not for the caller's raw argument.
  const std::int64_t clamped = std::clamp<std::int64_t>(days, 1, 365);
  auto answer =
      call(url("/usage", {{"days", decimal(clamped)}}), "GET", std::nullopt, true, "Usage");
  if (!answer) return answer.error();
  return std::optional(UsageReport::fromRaw(objectOrEmpty(answer->json), clamped));
}

PlatformResult<std::vector<ActivityRow>> PlatformClient::activity(std::int64_t limit) const {
  if (!apiKey_) return std::vector<ActivityRow>{};
  // At least one row and at most 200 are asked for: -5 becomes 1 and 500 becomes 200.
  const std::int64_t clamped = std::clamp<std::int64_t>(limit, 1, 200);
  auto answer = call(url("/activity", {{"limit", decimal(clamped)}}), "GET", std::nullopt, true,
                     "The request log");
  if (!answer) return answer.error();
  std::vector<ActivityRow> rows;
  for (const json* item : items(answer->json)) rows.push_back(ActivityRow::fromRaw(*item));
  return rows;
}

// `helpful` is sent twice, as the boolean "success" and as the number "quality": true gives 1 and
// false gives 0. There is no early return for a missing key, unlike in the list readers above.
PlatformResult<void> PlatformClient::feedback(const std::string& requestId,
                                              const std::string& target, bool helpful) const {
  return callIgnoringAnswer(url("/feedback"), "POST",
                            json{{"request_id", requestId},
                                 {"target_id", target},
                                 {"success", helpful},
                                 {"quality", helpful ? 1 : 0}},
                            "Feedback");
}

PlatformResult<void> PlatformClient::logActivity(const std::vector<json>& events) const {
  // An empty batch counts as success and costs no request.
  if (events.empty()) return {};
  return callIgnoringAnswer(url("/usage/activity"), "POST", json{{"items", events}}, "Activity");
}

PlatformResult<std::vector<RemoteConversation>> PlatformClient::conversations(
    std::int64_t limit) const {
  if (!apiKey_) return std::vector<RemoteConversation>{};
  auto answer = call(url("/conversations", {{"limit", decimal(limit)}}), "GET", std::nullopt, true,
                     "Conversations");
  if (!answer) return answer.error();
  std::vector<RemoteConversation> list;
  for (const json* item : items(answer->json)) list.push_back(RemoteConversation::fromRaw(*item));
  return list;
}

PlatformResult<std::pair<RemoteConversation, std::vector<RemoteTurn>>> PlatformClient::conversation(
    const std::string& id) const {
  // Checked before the id becomes part of a path, so a bad id ends as a validation error and not
  // as a request to another address.
  if (!isSingleItemId(id)) return badId("conversation");
  auto answer =
      call(url("/conversations/" + escape(id)), "GET", std::nullopt, true, "The conversation");
  if (!answer) return answer.error();
  // One answer holds both halves of the result: the conversation's own fields at the top level and
  // its turns under "turns_list". `object` is only a reference, so `answer` must outlive the reads
  // below.
  const json& object = objectOrEmpty(answer->json);
  std::vector<RemoteTurn> turns;
  for (const json* turn : lenient::objectList(object, "turns_list")) {
    turns.push_back(RemoteTurn::fromRaw(*turn));
  }
  return std::pair(RemoteConversation::fromRaw(object), std::move(turns));
}

PlatformResult<void> PlatformClient::renameConversation(const std::string& id,
                                                        const std::string& title) const {
  if (!isSingleItemId(id)) return badId("conversation");
  return callIgnoringAnswer(url("/conversations/" + escape(id)), "PATCH", json{{"title", title}},
                            "Rename");
}

PlatformResult<void> PlatformClient::deleteConversation(const std::string& id) const {
  // This guard matters most here: deleteAllConversations sends the same DELETE to the collection
  // path, so an empty id must never reach the URL.
  if (!isSingleItemId(id)) return badId("conversation");
  return callIgnoringAnswer(url("/conversations/" + escape(id)), "DELETE", std::nullopt, "Delete");
}

PlatformResult<void> PlatformClient::deleteAllConversations() const {
  return callIgnoringAnswer(url("/conversations"), "DELETE", std::nullopt, "Delete");
}

PlatformResult<std::optional<MemoryState>> PlatformClient::memory() const {
  if (!apiKey_) return std::optional<MemoryState>{};
  auto answer = call(url("/memory"), "GET", std::nullopt, true, "Memory");
  if (!answer) return answer.error();
  const json& object = objectOrEmpty(answer->json);
  MemoryState state;
  // A setting that cannot be read counts as enabled, and a subject that cannot be read becomes
  // "workspace", so a sparse answer still gives a usable state.
  state.enabled = lenient::boolean(object, "enabled").value_or(true);
  state.subject = lenient::text(object, "subject").value_or("workspace");
  for (const json* item : lenient::objectList(object, "items")) {
    state.items.push_back(MemoryItem::fromRaw(*item));
  }
  return std::optional(std::move(state));
}

PlatformResult<void> PlatformClient::setMemoryEnabled(bool enabled) const {
  return callIgnoringAnswer(url("/memory/settings"), "PUT", json{{"enabled", enabled}}, "Memory");
}

// No id means the whole memory: std::nullopt sends DELETE to "/memory", while "m1" sends it to
// "/memory/m1". An id that is present but empty is refused rather than taken as absent, so a blank
// string cannot clear everything.
PlatformResult<void> PlatformClient::deleteMemory(const std::optional<std::string>& id) const {
  if (id && !isSingleItemId(*id)) return badId("memory");
  return callIgnoringAnswer(url(id ? "/memory/" + escape(*id) : "/memory"), "DELETE", std::nullopt,
                            "Memory");
}

}  // namespace qvn
