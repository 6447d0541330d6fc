#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include "qvnkit/client/PlatformError.h"
#include "qvnkit/core/ChatEvent.h"

namespace qvn {

// One streamed chat answer, running on a thread of its own from the moment it is made. The
// transfer never waits for the reader. The stream ends either after `done` or with one
// PlatformError (then no `done` comes); events already queued stay readable. Destroying the
// stream stops it.
//
// What waits for a slow reader stays bounded: once kBacklog events wait, text joins the waiting
// text of its kind and a decision replaces the waiting one, so a reader that pauses finds the
// same answer in fewer events (a decision may then come before text that preceded it).
class ChatStream {
 public:
  // Called on the stream's thread when an event or the end arrives and the consumer has taken
  // everything since the last call, so one call stands for any number of events; it must not
  // block. A Qt consumer posts a queued call from here and drains with take().
  using Notify = std::function<void()>;

  static constexpr std::size_t kBacklog = 4096;

  struct Batch {
    std::vector<ChatEvent> events;
    bool ended = false;                  // no event will follow those in `events`
    std::optional<PlatformError> error;  // set when `ended` and the stream failed
  };

  ~ChatStream();
  ChatStream(const ChatStream&) = delete;
  ChatStream& operator=(const ChatStream&) = delete;

  // The next event, waiting for it; none once the stream has ended and every event was read.
  std::optional<ChatEvent> next();
  // Everything queued so far, without waiting, and whether the stream has ended.
  Batch take();
  // Waits for the end; the error that ended the stream, or none after `done`.
  std::optional<PlatformError> wait();

  // Cancels the transfer. The stream then ends with `cancelled`, "Stopped.", and no `done`.
  void stop();

 private:
  friend class PlatformClient;
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<ChatEvent> events;
    // Events taken so far; with it the positions below, counted from the stream's start, find
    // the last waiting event of each kind that a backlog joins.
    std::size_t taken = 0;
    std::optional<std::size_t> lastThinking, lastDelta, lastDecision;
    bool ended = false;
    bool notified = false;  // a call of `notify` waits for the consumer to take
    std::optional<PlatformError> error;
    Notify notify;

    // Queues `event` under the mutex; true when the consumer must be told.
    bool push(ChatEvent&& event);
    ChatEvent* waiting(const std::optional<std::size_t>& position);
  };
  using Body = std::function<std::optional<PlatformError>(
      std::stop_token, const std::function<void(ChatEvent&&)>& emit)>;

  // Starts `body` on the stream's thread. `outer` stops the stream too.
  ChatStream(Body body, Notify notify, std::stop_token outer);

  std::shared_ptr<Shared> shared_;
  std::jthread worker_;
};

}  // namespace qvn
