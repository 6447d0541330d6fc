/*
 * Runs a body function on a thread of its own and passes the events it emits to a reader through a
 * queue guarded by one mutex. The worker queues an event, wakes blocked readers and calls the
 * notify function if none is outstanding; when the body returns it records the end and the error.
 * On the other side next() takes one event, take() drains the queue, and wait() watches for the
 * end without touching the events.
 */
#include "qvnkit/client/ChatStream.h"

#include <utility>

namespace qvn {

ChatStream::ChatStream(Body body, Notify notify, std::stop_token outer)
    : shared_(std::make_shared<Shared>()) {
  shared_->notify = std::move(notify);
  worker_ = std::jthread(
      [shared = shared_, body = std::move(body), outer = std::move(outer)](std::stop_token stop) {
        // The body accepts a single token, so both stop sources feed this one. The callbacks are
        // declared after `linked` and destroyed before it, which keeps their references valid.
        std::stop_source linked;
        std::stop_callback fromStream(stop, [&linked] { linked.request_stop(); });
        std::stop_callback fromOwner(outer, [&linked] { linked.request_stop(); });
        auto emit = [&shared](ChatEvent&& event) {
          bool tell = false;
          {
            std::lock_guard lock(shared->mutex);
            tell = shared->push(std::move(event));
          }
          shared->changed.notify_all();
          // Called with the mutex released, so a consumer that reaches for the queue from here
          // does not deadlock.
          if (tell && shared->notify) shared->notify();
        };
        std::optional<PlatformError> error;
        try {
          error = body(linked.get_token(), emit);
        } catch (...) {
          // Nothing may leave this thread as an exception.
          error = PlatformError::explain(std::current_exception());
        }
        bool tell = false;
        {
          std::lock_guard lock(shared->mutex);
          shared->ended = true;
          shared->error = std::move(error);
          tell = !std::exchange(shared->notified, true);
        }
        shared->changed.notify_all();
        if (tell && shared->notify) shared->notify();
      });
}

ChatEvent* ChatStream::Shared::waiting(const std::optional<std::size_t>& position) {
  // Positions count from the stream's start: with 4990 events taken, position 5000 is at index 10,
  // while position 4980 was already read and can no longer be joined.
  if (!position || *position < taken) return nullptr;
  return &events[*position - taken];
}

bool ChatStream::Shared::push(ChatEvent&& event) {
  if (events.size() >= kBacklog) {
    if (const auto* text = event.as<ChatEvent::Thinking>()) {
      if (ChatEvent* into = waiting(lastThinking)) {
        std::get<ChatEvent::Thinking>(into->value).text += text->text;
        // Merging adds no event, so there is nothing new to tell the consumer.
        return false;
      }
    } else if (const auto* delta = event.as<ChatEvent::Delta>()) {
      if (ChatEvent* into = waiting(lastDelta)) {
        std::get<ChatEvent::Delta>(into->value).text += delta->text;
        return false;
      }
    } else if (event.kind() == ChatEvent::Kind::decision) {
      if (ChatEvent* into = waiting(lastDecision)) {
        *into = std::move(event);
        return false;
      }
    }
  }
  const std::size_t position = taken + events.size();
  switch (event.kind()) {
    case ChatEvent::Kind::thinking:
      lastThinking = position;
      break;
    case ChatEvent::Kind::delta:
      lastDelta = position;
      break;
    case ChatEvent::Kind::decision:
      lastDecision = position;
      break;
    default:
      break;
  }
  events.push_back(std::move(event));
  return !std::exchange(notified, true);
}

ChatStream::~ChatStream() {
  // The join blocks until the body returns, so a body must heed its token or destruction hangs.
  worker_.request_stop();
  if (worker_.joinable()) worker_.join();
}

std::optional<ChatEvent> ChatStream::next() {
  std::unique_lock lock(shared_->mutex);
  shared_->changed.wait(lock, [this] { return !shared_->events.empty() || shared_->ended; });
  if (shared_->events.empty()) return std::nullopt;
  ChatEvent event = std::move(shared_->events.front());
  shared_->events.pop_front();
  ++shared_->taken;
  // Reading the last event re-arms the notification; while others remain, the consumer is expected
  // to go on reading.
  if (shared_->events.empty()) shared_->notified = false;
  return event;
}

ChatStream::Batch ChatStream::take() {
  std::lock_guard lock(shared_->mutex);
  Batch batch;
  batch.events.assign(std::make_move_iterator(shared_->events.begin()),
                      std::make_move_iterator(shared_->events.end()));
  shared_->taken += shared_->events.size();
  shared_->events.clear();
  shared_->notified = false;
  batch.ended = shared_->ended;
  // Copied rather than moved, so a later take() or wait() still finds the error.
  if (batch.ended) batch.error = shared_->error;
  return batch;
}

std::optional<PlatformError> ChatStream::wait() {
  std::unique_lock lock(shared_->mutex);
  shared_->changed.wait(lock, [this] { return shared_->ended; });
  return shared_->error;
}

void ChatStream::stop() {
  worker_.request_stop();
}

}  // namespace qvn
