#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "qvnkit/client/ChatStream.h"
#include "qvnkit/client/HttpTransport.h"
#include "qvnkit/client/PlatformError.h"
#include "qvnkit/client/PlatformResult.h"
#include "qvnkit/core/ActivityRow.h"
#include "qvnkit/core/AuthState.h"
#include "qvnkit/core/DeviceCodeStart.h"
#include "qvnkit/core/DevicePoll.h"
#include "qvnkit/core/MemoryState.h"
#include "qvnkit/core/ModelCard.h"
#include "qvnkit/core/RemoteConversation.h"
#include "qvnkit/core/RemoteTurn.h"
#include "qvnkit/core/UsageReport.h"
#include "qvnkit/settings/Objective.h"
#include "qvnkit/settings/Settings.h"

namespace qvn {

// The workspace conversation a chat request continues; no id asks the router to start one.
struct ConversationRef {
  std::optional<std::string> id;
  bool operator==(const ConversationRef&) const = default;
};

// How a client's requests travel. Time-outs are idle time-outs: a transfer fails only when no
// byte moves for that long, so a long answer that keeps streaming is never cut.
struct ClientOptions {
  std::chrono::milliseconds callTimeout{20000};     // every REST call
  std::chrono::milliseconds answerTimeout{300000};  // the streamed chat answer
  // Every REST call in total, however steadily bytes trickle in; the chat stream has none.
  std::chrono::milliseconds callDeadline{60000};
  // Stops every request of this client (and its chat streams) promptly.
  std::stop_token stop;
};

// One chat message as the router reads it ("role", "content").
using ChatMessage = std::map<std::string, std::string>;

// The client of the platform's REST interface and of the router's streamed chat. Immutable and
// cheap: build one from the current settings and key for each use. Every call blocks, is safe
// from any thread and reports failure as a PlatformError; chat() returns at once.
class PlatformClient {
 public:
  static constexpr double answerTimeout = 300.0;  // seconds, idle
  static constexpr double callTimeout = 20.0;     // seconds, idle

  PlatformClient(Settings settings, std::optional<std::string> apiKey, ClientOptions options = {});

  const Settings& settings() const { return settings_; }
  const std::optional<std::string>& apiKey() const { return apiKey_; }
  const ClientOptions& options() const { return options_; }

  // Client, request id, trace and tenant headers, then `extra` (replacing any of the same name).
  HeaderList traceHeaders(const HeaderList& extra = {}) const;
  // 2n lower-case hex digits from n bytes of the system's random source.
  static std::string randomHex(size_t n);
  // The text as one URL path segment: only letters, digits and !$&'()*+,-.:=@_~ stay as they are.
  static std::string escape(std::string_view text);

  // Device authorization and key check.
  PlatformResult<DeviceCodeStart> startDeviceFlow(const std::string& clientName) const;
  // One poll; only a transport failure is an error, every answer is a DevicePoll.
  PlatformResult<DevicePoll> pollDeviceFlow(const std::string& deviceCode) const;
  // Checks a pasted key ("/me") or a router token ("/whoami" when the API prefix is empty).
  PlatformResult<AuthState> describeToken(const std::string& token) const;
  static AuthState authState(const std::string& token, const nlohmann::json& body);

  // Workspace. The reading calls send nothing and give the empty result without a key.
  PlatformResult<std::vector<ModelCard>> models() const;
  PlatformResult<std::optional<UsageReport>> usage(std::int64_t days) const;
  PlatformResult<std::vector<ActivityRow>> activity(std::int64_t limit) const;
  PlatformResult<void> feedback(const std::string& requestId, const std::string& target,
                                bool helpful) const;
  PlatformResult<void> logActivity(const std::vector<nlohmann::json>& events) const;
  PlatformResult<std::vector<RemoteConversation>> conversations(std::int64_t limit) const;
  PlatformResult<std::pair<RemoteConversation, std::vector<RemoteTurn>>> conversation(
      const std::string& id) const;
  PlatformResult<void> renameConversation(const std::string& id, const std::string& title) const;
  // One conversation by its id; an id that is not a single item deletes nothing. Deleting them
  // all is a call of its own, so no missing id can ever widen a single deletion.
  PlatformResult<void> deleteConversation(const std::string& id) const;
  PlatformResult<void> deleteAllConversations() const;
  PlatformResult<std::optional<MemoryState>> memory() const;
  PlatformResult<void> setMemoryEnabled(bool enabled) const;
  // No id deletes every memory item.
  PlatformResult<void> deleteMemory(const std::optional<std::string>& id) const;

  // Starts the streamed answer at once on its own thread. `notify` is called on that thread
  // when events or the end wait for a consumer that has taken everything before (see
  // ChatStream).
  std::unique_ptr<ChatStream> chat(std::vector<ChatMessage> messages, Objective objective,
                                   std::optional<ConversationRef> conversation,
                                   ChatStream::Notify notify = {}) const;

  // The error for a router address that cannot be requested; nothing is sent then.
  static PlatformError unusableAddress();
  // The error for a tenant or key that holds a line break; nothing is sent then.
  static PlatformError unsendableHeader();
  // The error that ends an answer whose text passed the most one answer may hold; what came
  // before it stays.
  static PlatformError answerTooLong();
  // The error that ends an answer whose stream carried more bytes or events than one answer may
  // (ChatStreamReader::kStreamLimit, kEventCountLimit), whatever they said; what came before
  // stays.
  static PlatformError streamTooLarge();

 private:
  // The answer when it is a JSON object, else an empty object: a wrongly shaped answer is
  // read as one that lacks every key.
  static const nlohmann::json& objectOrEmpty(const std::optional<nlohmann::json>& answer);
  // The "items" list of an answer, taken whole or not at all.
  static std::vector<const nlohmann::json*> items(const std::optional<nlohmann::json>& answer);

  struct Answer {
    std::optional<nlohmann::json> json;
    HttpHead head;
  };

  std::optional<std::string> url(
      std::string_view path,
      const std::vector<std::pair<std::string, std::string>>& query = {}) const;
  HttpRequest request(const std::string& url, std::string_view method,
                      const std::optional<nlohmann::json>& body, bool authed,
                      std::chrono::milliseconds idleTimeout) const;
  // An answer of success whose body is not JSON at all fails, unless `answerNeeded` is false.
  PlatformResult<Answer> call(const std::optional<std::string>& url, std::string_view method,
                              const std::optional<nlohmann::json>& body, bool authed,
                              std::string_view what, bool answerNeeded = true) const;
  PlatformResult<void> callIgnoringAnswer(const std::optional<std::string>& url,
                                          std::string_view method,
                                          const std::optional<nlohmann::json>& body,
                                          std::string_view what) const;
  std::optional<PlatformError> streamChat(const std::vector<ChatMessage>& messages,
                                          const Objective& objective,
                                          const std::optional<ConversationRef>& conversation,
                                          std::stop_token stop,
                                          const std::function<void(ChatEvent&&)>& emit) const;

  Settings settings_;
  std::optional<std::string> apiKey_;
  ClientOptions options_;
};

}  // namespace qvn
