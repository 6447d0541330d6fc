#include "qvnkit/client/ChatStream.h"

namespace qvn {

ChatStream::ChatStream(Body body, Notify notify, std::stop_token outer)
    : shared_(std::make_shared<Shared>()) {
  shared_->notify = std::move(notify);
  worker_ = std::jthread(
      [shared = shared_, body = std::move(body), outer = std::move(outer)](std::stop_token stop) {
        std::stop_source linked;
        std::stop_callback fromStream(stop, [&linked] { linked.request_stop(); });
        std::stop_callback fromOwner(outer, [&linked] { linked.request_stop(); });
        auto emit = [&shared](ChatEvent&& event) {
          {
            std::lock_guard lock(shared->mutex);
            shared->events.push_back(std::move(event));
          }
          shared->changed.notify_all();
          if (shared->notify) shared->notify();
        };
        std::optional<PlatformError> error;
        try {
          error = body(linked.get_token(), emit);
        } catch (...) {
          // Nothing may leave this thread as an exception.
          error = PlatformError::explain(std::current_exception());
        }
        {
          std::lock_guard lock(shared->mutex);
          shared->ended = true;
          shared->error = std::move(error);
        }
        shared->changed.notify_all();
        if (shared->notify) shared->notify();
      });
}

ChatStream::~ChatStream() {
  worker_.request_stop();
  if (worker_.joinable()) worker_.join();
}

std::optional<ChatEvent> ChatStream::next() {
  std::unique_lock lock(shared_->mutex);
  shared_->changed.wait(lock, [this] { return !shared_->events.empty() || shared_->ended; });
  if (shared_->events.empty()) return std::nullopt;
  ChatEvent event = std::move(shared_->events.front());
  shared_->events.pop_front();
  return event;
}

ChatStream::Batch ChatStream::take() {
  std::lock_guard lock(shared_->mutex);
  Batch batch;
  batch.events.assign(std::make_move_iterator(shared_->events.begin()),
                      std::make_move_iterator(shared_->events.end()));
  shared_->events.clear();
  batch.ended = shared_->ended;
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
