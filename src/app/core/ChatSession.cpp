#include "app/core/ChatSession.h"

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUuid>

#include <algorithm>

#include "app/core/AppModel.h"
#include "app/core/Background.h"
#include "desktop/Bridge.h"
#include "qvnkit/checks/TokenEstimate.h"
#include "qvnkit/client/ChatStream.h"
#include "qvnkit/client/PlatformClient.h"
#include "qvnkit/core/Brand.h"
#include "qvnkit/settings/LocalThread.h"

namespace qvn::app {
namespace {

std::string newId() {
  return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

// What a run shows while it waits for its answer, and everything a run may post.
constexpr std::initializer_list<IslandEvent::Kind> ongoingKinds = {IslandEvent::Kind::routing,
                                                                   IslandEvent::Kind::answering};
constexpr std::initializer_list<IslandEvent::Kind> ownKinds = {
    IslandEvent::Kind::routing, IslandEvent::Kind::answering, IslandEvent::Kind::answered,
    IslandEvent::Kind::failed};

std::string trimmed(const std::string& text) {
  return QString::fromStdString(text).trimmed().toStdString();
}

// The first `count` user-perceived characters.
std::string firstCharacters(const std::string& text, std::size_t count) {
  return desktop::Bridge::firstCharacters(QString::fromStdString(text),
                                          static_cast<qsizetype>(count))
      .toStdString();
}

}  // namespace

// Read from no more of the answer than the preview can take, so a post costs the same however long
// the answer has grown. A character longer than a few dozen bytes is cut, which a preview can bear.
std::string ChatSession::preview(const std::string& answer) {
  std::size_t end = std::min(answer.size(), previewLength * 32);
  while (end > 0 && end < answer.size() &&
         (static_cast<unsigned char>(answer[end]) & 0xC0) == 0x80) {
    --end;
  }
  const QString window = QString::fromStdString(answer.substr(0, end));
  const QString whole =
      desktop::Bridge::firstCharacters(window, static_cast<qsizetype>(previewLength));
  if (end == answer.size() && whole.size() == window.size()) return whole.toStdString();
  // Cut: the ellipsis takes the last character's room.
  QString shown =
      desktop::Bridge::firstCharacters(window, static_cast<qsizetype>(previewLength) - 1);
  const bool endsAWord = shown.isEmpty() || shown.back().isSpace() ||
                         (shown.size() < window.size() && window.at(shown.size()).isSpace());
  if (!endsAWord) {
    qsizetype space = shown.size();
    while (space > 0 && !shown.at(space - 1).isSpace()) --space;
    // One word longer than the whole preview is cut where the room ends.
    if (space > 0) shown.truncate(space);
  }
  while (!shown.isEmpty() && shown.back().isSpace()) shown.chop(1);
  return (shown + QChar(0x2026)).toStdString();
}

struct ChatSession::Run {
  std::uint64_t generation = 0;
  std::unique_ptr<ChatStream> stream;
  Message working;           // the answer as it grows
  std::size_t shown = 0;     // how much of its text the placeholder in `messages` holds
  std::size_t position = 0;  // where the answer placeholder sits in `messages`
  std::string questionId;
  bool cancelled = false;
  bool ended = false;
  bool answerRecorded = false;  // "answer_received" is recorded once, when the answer ends
  // When the run started and last brought text, on the model's clock; the error that a limit
  // ended it with.
  Instant started;
  Instant lastText;
  std::optional<PlatformError> overdue;
  // When the views were last handed a batch.
  std::chrono::steady_clock::time_point lastHandOver;
};

ChatSession::ChatSession(AppModel& model, std::string threadId, QObject* parent)
    : QObject(parent), model_(model), threadId_(std::move(threadId)) {
  // A conversation belongs to the sign-in it was held under: once the person signs out, or in to
  // another account (a changed router signs out first), it is neither shown nor continued. The
  // draft is the person's own and stays.
  connect(&model_, &AppModel::authChanged, this, &ChatSession::reset);
}

ChatSession::~ChatSession() = default;

PlatformError ChatSession::quietTooLong() {
  return PlatformError::local(PlatformError::Code::network,
                              "The router sent no answer text for 5 minutes, so the answer was "
                              "stopped. What came is kept.");
}

PlatformError ChatSession::ranTooLong() {
  return PlatformError::local(PlatformError::Code::network,
                              "The answer was stopped after 60 minutes, the longest one answer "
                              "may run. What came is kept.");
}

void ChatSession::setDraft(std::string draft) {
  draft_ = std::move(draft);
  emit draftChanged();
}

void ChatSession::setMessages(std::vector<Message> messages) {
  messages_ = std::move(messages);
  emit messagesChanged();
}

void ChatSession::setConversationId(std::optional<std::string> id) {
  conversationId_ = std::move(id);
  emit conversationIdChanged();
}

void ChatSession::setStreaming(bool streaming) {
  streaming_ = streaming;
  emit streamingChanged();
}

void ChatSession::setError(std::optional<PlatformError> error) {
  error_ = std::move(error);
  emit errorChanged();
}

std::optional<Message> ChatSession::lastAnswer() const {
  for (auto it = messages_.rbegin(); it != messages_.rend(); ++it) {
    if (it->role == "assistant") return *it;
  }
  return std::nullopt;
}

void ChatSession::send(const std::string& text, const std::optional<std::string>& context,
                       bool keepOnPlatform) {
  if (streaming_) return;
  const std::string question = trimmed(text);
  if (question.empty()) return;
  setError(std::nullopt);
  if (!model_.auth()) {
    setError(PlatformError{PlatformError::Code::authentication,
                           "Sign in to " + std::string(Brand::name) +
                               " to send. The draft was checked on this machine and nothing "
                               "was sent.",
                           0, std::nullopt});
    return;
  }
  const std::string content = context ? question + "\n\n---\n" + *context : question;

  retire();
  auto run = std::make_shared<Run>();
  run->generation = ++generation_;
  run->questionId = newId();
  run->working = Message{newId(), "assistant", "", std::nullopt};
  messages_.push_back(Message{run->questionId, "user", content, std::nullopt});
  messages_.push_back(run->working);
  run->position = messages_.size() - 1;

  std::vector<ChatMessage> history;
  if (keepOnPlatform && conversationId_) {
    history.push_back({{"role", "user"}, {"content", content}});
  } else {
    for (std::size_t i = 0; i < run->position; ++i) {
      history.push_back({{"role", messages_[i].role}, {"content", messages_[i].content}});
    }
  }
  std::optional<ConversationRef> reference;
  if (keepOnPlatform) reference = ConversationRef{conversationId_};

  // The request leaves first; the views redraw for it while it is on its way. The stream calls
  // back on its own thread, and everything it says is read on the main thread, after this.
  run_ = run;
  QPointer<QObject> guard(this);
  std::weak_ptr<Run> weak = run;
  run->stream = model_.client().chat(std::move(history), model_.settings().objective, reference,
                                     [guard, weak, this] {
                                       onMainThread(guard, [this, weak] {
                                         if (auto alive = weak.lock()) handOver(alive);
                                       });
                                     });
  run->started = model_.clock().now();
  run->lastText = run->started;
  watch(run);

  emit messagesChanged();
  setStreaming(true);
  target_.reset();
  emit targetChanged();
  thinking_.clear();
  emit thinkingChanged();
  setDraft("");

  model_.activity().track("question_asked", {{"tokens", estimateTokens(content)}});
  model_.island().post(IslandEvent::routing(question), this);
}

// The stream calls for a hand-over once for everything it queued since the last one; the views
// take at most one batch a frame, and what comes meanwhile waits in the stream.
void ChatSession::handOver(const std::shared_ptr<Run>& run) {
  if (run->ended || !run->stream) return;
  const auto now = std::chrono::steady_clock::now();
  const auto due = run->lastHandOver + frame;
  if (now >= due) {
    drain(run);
    return;
  }
  std::weak_ptr<Run> weak = run;
  QTimer::singleShot(std::chrono::ceil<std::chrono::milliseconds>(due - now), Qt::PreciseTimer,
                     this, [this, weak] {
                       if (auto alive = weak.lock()) drain(alive);
                     });
}

void ChatSession::drain(const std::shared_ptr<Run>& run) {
  if (run->ended || !run->stream) return;
  run->lastHandOver = std::chrono::steady_clock::now();
  auto batch = run->stream->take();
  const bool current = run == run_;
  if (current) handle(*run, batch.events);
  if (!batch.ended) return;
  run->ended = true;
  if (current) {
    // A run that a limit stopped ends with that limit's error, not as one the person stopped.
    const bool overdue =
        run->overdue && batch.error && batch.error->code == PlatformError::Code::cancelled;
    finish(run, overdue ? run->overdue : batch.error);
  } else {
    // A superseded run ends quietly; only now can its stream go without waiting for it.
    std::erase(retired_, run);
  }
}

// One batch changes each published value once. Decisions of one answer replace each other: the
// last one stands.
void ChatSession::handle(Run& run, const std::vector<ChatEvent>& events) {
  const std::string* target = nullptr;
  const Decision* decision = nullptr;
  const ConversationInfo* conversation = nullptr;
  bool thought = false;
  bool wrote = false;
  for (const ChatEvent& event : events) {
    switch (event.kind()) {
      case ChatEvent::Kind::target:
        target = &event.as<ChatEvent::Target>()->model;
        break;
      case ChatEvent::Kind::thinking:
        thinking_ += event.as<ChatEvent::Thinking>()->text;
        thought = true;
        break;
      case ChatEvent::Kind::delta:
        run.working.content += event.as<ChatEvent::Delta>()->text;
        wrote = true;
        break;
      case ChatEvent::Kind::decision:
        decision = event.as<Decision>();
        if (decision->conversation) conversation = &*decision->conversation;
        break;
      case ChatEvent::Kind::done:
        break;
    }
  }
  if (thought || wrote) run.lastText = model_.clock().now();
  if (target) {
    target_ = *target;
    emit targetChanged();
    model_.island().post(IslandEvent::answering(*target), this);
  }
  if (thought) emit thinkingChanged();
  const bool decided = decision && run.working.decision != *decision;
  if (decided) run.working.decision = *decision;
  if (wrote || decided) writeBack(run);
  if (conversation) {
    conversationId_ = conversation->id;
    emit conversationIdChanged();
    lastConversation_ = *conversation;
    emit lastConversationChanged();
  }
  if (!decided) return;
  model_.island().post(IslandEvent::answered(*decision, preview(run.working.content)), this);
}

// An answer is recorded once, as it ends, with the decision in force then: the router may send
// several, and which of them a batch holds depends on how the frames fell.
void ChatSession::recordAnswer(Run& run) {
  if (run.answerRecorded || !run.working.decision) return;
  run.answerRecorded = true;
  const Decision& decision = *run.working.decision;
  model_.activity().track("answer_received",
                          {{"target_id", ActivityLog::outsideId(decision.target)},
                           {"request_id", ActivityLog::outsideId(decision.requestId)},
                           {"latency_ms", decision.latencyMs.value_or(0.0)}});
}

// Watches the current run for its time limits, on the model's clock.
void ChatSession::watch(const std::shared_ptr<Run>& run) {
  Clock& clock = model_.clock();
  const Instant due = std::min(run->lastText + quietLimit, run->started + runLimit);
  std::weak_ptr<Run> weak = run;
  clock.schedule(std::chrono::ceil<std::chrono::milliseconds>(due - clock.now()), this,
                 [this, weak] {
                   auto run = weak.lock();
                   if (!run || run != run_ || run->ended || run->overdue) return;
                   const Instant now = model_.clock().now();
                   if (now >= run->started + runLimit) {
                     run->overdue = ranTooLong();
                   } else if (now >= run->lastText + quietLimit) {
                     run->overdue = quietTooLong();
                   } else {
                     watch(run);
                     return;
                   }
                   run->stream->stop();
                 });
}

// The views may rewrite the list while an answer streams; the answer is written only where its
// placeholder still is. Text only ever grows at the end, so the placeholder takes the new text
// alone: copying the whole answer at every chunk made a long answer quadratic.
void ChatSession::writeBack(Run& run) {
  if (run.position >= messages_.size() || messages_[run.position].id != run.working.id) return;
  Message& placeholder = messages_[run.position];
  if (placeholder.content.size() == run.shown && run.shown <= run.working.content.size()) {
    placeholder.content.append(run.working.content, run.shown);
  } else {
    placeholder.content = run.working.content;
  }
  run.shown = run.working.content.size();
  placeholder.decision = run.working.decision;
  emit messagesChanged();
}

void ChatSession::removeExchange(const Run& run, bool keepQuestion) {
  if (run.position >= messages_.size() || messages_[run.position].id != run.working.id) return;
  auto first = messages_.begin() + static_cast<std::ptrdiff_t>(run.position);
  if (!keepQuestion && run.position > 0 && messages_[run.position - 1].id == run.questionId) {
    --first;
  }
  messages_.erase(first, messages_.begin() + static_cast<std::ptrdiff_t>(run.position) + 1);
  emit messagesChanged();
}

void ChatSession::finish(const std::shared_ptr<Run>& run,
                         const std::optional<PlatformError>& failure) {
  const bool empty = run->working.content.empty();
  recordAnswer(*run);
  if (!failure) {
    if (run->cancelled && empty) removeExchange(*run, false);
    // A stream that ended without a decision leaves "routing" or "answering" behind, which
    // nothing else would ever replace.
    model_.island().clearOwn(this, ongoingKinds);
  } else if (failure->code == PlatformError::Code::cancelled) {
    if (empty) {
      removeExchange(*run, false);
    } else {
      writeBack(*run);
    }
    // What another sender posted meanwhile stays on screen.
    model_.island().clearOwn(this, ownKinds);
  } else {
    if (empty) removeExchange(*run, true);
    setError(*failure);
    model_.island().post(IslandEvent::failed(*failure), this);
  }
  setStreaming(false);
  rememberLocally();
  auto end = [this, run] {
    if (run != run_) return;
    run_.reset();
    emit runFinished();
  };
  if (conversationId_) {
    model_.refreshConversations(end);
  } else {
    end();
  }
}

ChatStream* ChatSession::currentStream() const {
  return run_ ? run_->stream.get() : nullptr;
}

void ChatSession::stop() {
  if (!run_ || run_->ended) return;
  run_->cancelled = true;
  run_->stream->stop();
}

// The current run gives up the session: its stream is stopped and it waits aside until it ends.
void ChatSession::retire() {
  if (!run_) return;
  if (!run_->ended && run_->stream) {
    recordAnswer(*run_);
    run_->cancelled = true;
    run_->stream->stop();
    retired_.push_back(run_);
    // The run ends quietly from here on, so its "routing" or "answering" would stay for good.
    model_.island().clearOwn(this, ongoingKinds);
  }
  run_.reset();
}

void ChatSession::reset() {
  retire();
  ++generation_;
  if (streaming_) setStreaming(false);
  messages_.clear();
  emit messagesChanged();
  conversationId_.reset();
  emit conversationIdChanged();
  lastConversation_.reset();
  emit lastConversationChanged();
  setError(std::nullopt);
  target_.reset();
  emit targetChanged();
  thinking_.clear();
  emit thinkingChanged();
  feedbackGiven_.clear();
  emit feedbackGivenChanged();
}

void ChatSession::rememberLocally() {
  const auto question = std::find_if(messages_.begin(), messages_.end(),
                                     [](const Message& m) { return m.role == "user"; });
  if (question == messages_.end()) return;
  std::string title;
  for (const auto& line : QString::fromStdString(question->content).split('\n')) {
    if (!line.isEmpty()) {
      title = firstCharacters(line.toStdString(), titleLength);
      break;
    }
  }
  model_.remember(LocalThread{threadId_, title, conversationId_, messages_, model_.clock().now()});
}

void ChatSession::load(const std::string& remoteId, std::function<void()> done) {
  reset();
  const auto generation = generation_;
  auto client = model_.client();
  runInBackground(
      this, [client = std::move(client), remoteId] { return client.conversation(remoteId); },
      [this, generation, remoteId, done = std::move(done)](
          PlatformResult<std::pair<RemoteConversation, std::vector<RemoteTurn>>> result) {
        // A newer send, reset or load took the session over meanwhile.
        if (generation == generation_) {
          if (!result.ok()) {
            setError(result.error());
          } else {
            std::vector<Message> messages;
            for (const auto& turn : result.value().second) {
              Message message{remoteId + "-" + std::to_string(turn.seq), turn.role, turn.content,
                              std::nullopt};
              if (turn.role == "assistant" && (turn.target || turn.requestId)) {
                message.decision = Decision{turn.requestId.value_or(""),
                                            std::nullopt,
                                            turn.target.value_or("auto"),
                                            0,
                                            turn.costUsd,
                                            std::nullopt,
                                            false,
                                            std::nullopt,
                                            std::nullopt,
                                            std::nullopt};
              }
              messages.push_back(std::move(message));
            }
            conversationId_ = remoteId;
            emit conversationIdChanged();
            setMessages(std::move(messages));
          }
        }
        if (done) done();
      });
}

void ChatSession::feedback(const Decision& decision, bool helpful) {
  if (decision.requestId.empty() || feedbackGiven_.count(decision.requestId) > 0) return;
  feedbackGiven_[decision.requestId] = helpful;
  emit feedbackGivenChanged();
  auto client = model_.client();
  // The rating stays recorded whatever the platform answers.
  runInBackground(
      this,
      [client = std::move(client), requestId = decision.requestId, target = decision.target,
       helpful] { return client.feedback(requestId, target, helpful); },
      [](PlatformResult<void>) {});
}

}  // namespace qvn::app
