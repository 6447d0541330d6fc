/*
 * Writes a conversation to JSON and reads it back, leaving each message to Message; both
 * directions need the same DateForm, or the time is misread.
 */
#include "qvnkit/settings/LocalThread.h"

namespace qvn {

nlohmann::json LocalThread::toJson(DateForm dates) const {
  // The array is set even without messages, since decode requires the key.
  nlohmann::json j = {{"id", id}, {"title", title}, {"messages", nlohmann::json::array()}};
  if (conversationId) j["conversationId"] = *conversationId;
  for (const auto& m : messages) j["messages"].push_back(m.toJson());
  j["updatedAt"] = coding::instant(updatedAt, dates);
  return j;
}

LocalThread LocalThread::decode(const nlohmann::json& json, DateForm dates) {
  LocalThread t;
  t.id = coding::text(json, "id");
  t.title = coding::text(json, "title");
  t.conversationId = coding::optionalText(json, "conversationId");
  // One malformed message throws out of the loop and so rejects the whole thread.
  for (const auto& m : coding::asArray(coding::required(json, "messages")))
    t.messages.push_back(Message::decode(m));
  t.updatedAt = coding::instant(json, "updatedAt", dates);
  return t;
}

std::optional<LocalThread> LocalThread::fromJson(const nlohmann::json& json, DateForm dates) {
  return coding::attempt([&] { return decode(json, dates); });
}

}  // namespace qvn
