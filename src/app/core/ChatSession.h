#pragma once

#include <QObject>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qvnkit/client/ChatStream.h"
#include "qvnkit/client/PlatformError.h"
#include "qvnkit/core/ChatEvent.h"
#include "qvnkit/core/ConversationInfo.h"
#include "qvnkit/core/Decision.h"
#include "qvnkit/settings/Message.h"

namespace qvn::app {

class AppModel;

// One conversation with the router as the command bar or the main window shows it: from the
// question sent to the finished answer, kept in the local history and, when it lives on the
// workspace, in the workspace's list. Lives on the main thread.
//
// A sign-in or sign-out empties it as `reset` does.
//
// Each send starts a run. Stopping, `reset` and `load` end the run's claim on the session: a run
// that is no longer current never touches the messages, the island or the history again, and
// `streaming` always describes the current run.
//
// What the stream brings reaches the views in batches, at most one a frame, however fast it
// comes: each batch changes every published value once. A run whose router sends no text for
// `quietLimit`, or that runs past `runLimit`, ends with an error and keeps what came.
class ChatSession : public QObject {
  Q_OBJECT

 public:
  static constexpr std::size_t previewLength = 160;
  // The answer as the island previews it: whole when it has at most `previewLength` characters,
  // else its first whole words within that length, ended by an ellipsis.
  static std::string preview(const std::string& answer);
  static constexpr std::size_t titleLength = 80;
  static constexpr std::chrono::milliseconds frame{16};
  // A model may think a long while before its first word; the router's own time-out for a
  // silent answer is as long. The longest answers a model writes take well under an hour.
  static constexpr std::chrono::minutes quietLimit{5};
  static constexpr std::chrono::minutes runLimit{60};

  // The errors that end a run past one of those limits.
  static PlatformError quietTooLong();
  static PlatformError ranTooLong();

  ChatSession(AppModel& model, std::string threadId, QObject* parent = nullptr);
  ~ChatSession() override;

  const std::vector<Message>& messages() const { return messages_; }
  const std::string& draft() const { return draft_; }
  bool streaming() const { return streaming_; }
  const std::optional<std::string>& target() const { return target_; }
  const std::string& thinking() const { return thinking_; }
  const std::optional<PlatformError>& error() const { return error_; }
  const std::optional<std::string>& conversationId() const { return conversationId_; }
  const std::optional<ConversationInfo>& lastConversation() const { return lastConversation_; }
  const std::map<std::string, bool>& feedbackGiven() const { return feedbackGiven_; }
  const std::string& threadId() const { return threadId_; }
  // An answer is streaming, or its conversation list is still being refreshed.
  bool running() const { return run_ != nullptr; }

  // Written directly by the views and by the command bar when it reopens a local thread.
  void setDraft(std::string draft);
  void setMessages(std::vector<Message> messages);
  void setConversationId(std::optional<std::string> id);

  // The last answer, while streaming the one being filled in.
  std::optional<Message> lastAnswer() const;

  // Sends the question (with the context after a separator) and streams the answer in. Does
  // nothing while an answer streams or when the question is blank; refuses without sign-in.
  void send(const std::string& text, const std::optional<std::string>& context,
            bool keepOnPlatform);
  // Stops the answer being streamed.
  void stop();
  // Stops the answer and empties the conversation; the thread id stays.
  void reset();
  // Replaces the conversation with a workspace conversation's turns; `done` runs at the end.
  void load(const std::string& remoteId, std::function<void()> done = {});
  // Rates an answer once per request id.
  void feedback(const Decision& decision, bool helpful);

 signals:
  void messagesChanged();
  void draftChanged();
  void streamingChanged();
  void targetChanged();
  void thinkingChanged();
  void errorChanged();
  void conversationIdChanged();
  void lastConversationChanged();
  void feedbackGivenChanged();
  // The current run has ended completely (answer kept, conversation list refreshed).
  void runFinished();

 private:
  // Tests reach the running stream to order a stop after its end, which no timing can promise.
  friend struct ChatSessionTestAccess;
  struct Run;

  ChatStream* currentStream() const;

  void handOver(const std::shared_ptr<Run>& run);
  void drain(const std::shared_ptr<Run>& run);
  void handle(Run& run, const std::vector<ChatEvent>& events);
  void watch(const std::shared_ptr<Run>& run);
  void finish(const std::shared_ptr<Run>& run, const std::optional<PlatformError>& failure);
  void recordAnswer(Run& run);
  void writeBack(Run& run);
  void removeExchange(const Run& run, bool keepQuestion);
  void retire();
  void rememberLocally();
  void setStreaming(bool streaming);
  void setError(std::optional<PlatformError> error);

  AppModel& model_;
  const std::string threadId_;
  std::vector<Message> messages_;
  std::string draft_;
  bool streaming_ = false;
  std::optional<std::string> target_;
  std::string thinking_;
  std::optional<PlatformError> error_;
  std::optional<std::string> conversationId_;
  std::optional<ConversationInfo> lastConversation_;
  std::map<std::string, bool> feedbackGiven_;

  // The current run, if any; runs that were stopped or superseded wait in `retired_` until
  // their stream has ended, so the main thread never waits for a transfer to stop.
  std::shared_ptr<Run> run_;
  std::vector<std::shared_ptr<Run>> retired_;
  // Moves on at each send, reset and load: a load that comes back under another value is stale.
  std::uint64_t generation_ = 0;
};

}  // namespace qvn::app
