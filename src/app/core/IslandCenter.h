#pragma once

#include <QObject>
#include <QPointer>

#include <initializer_list>
#include <optional>

#include "app/core/Clock.h"
#include "app/core/IslandEvent.h"
#include "qvnkit/core/Instant.h"

namespace qvn::app {

// The hub through which every part reports what the island should show. It holds the event shown
// now and when it was posted; a new post replaces the event (no queue, no history). Used on the
// main thread only: posters on other threads must move to it first.
class IslandCenter : public QObject {
  Q_OBJECT

 public:
  // The posting time before any post: 1 January of the year 1.
  static const Instant distantPast;

  explicit IslandCenter(Clock& clock = Clock::system(), QObject* parent = nullptr);

  // The one hub of the process, made on first use and never released.
  static IslandCenter& shared();

  const std::optional<IslandEvent>& current() const { return current_; }
  Instant postedAt() const { return postedAt_; }

  // Who posted the current event, so actions on it reach that sender (a chat session, the
  // model); none when the poster did not say, when it is gone, or after `setCurrent`.
  QObject* poster() const { return poster_.data(); }

  // Shows the event: `current` takes it (also when it equals the one shown), `postedAt` becomes
  // now, `poster` the sender given, then `posted` carries it.
  void post(const IslandEvent& event, QObject* poster = nullptr);

  // Replaces the event without a post: the posting time stays and `posted` stays silent. Used with
  // none to take the current event away. The poster is forgotten.
  void setCurrent(std::optional<IslandEvent> event);

  // Takes the current event away only while it is one of `kinds` that `poster` posted: a sender
  // clears what it left on screen without touching what someone else posted since.
  bool clearOwn(const QObject* poster, std::initializer_list<IslandEvent::Kind> kinds);

 signals:
  // Every assignment of `current`, in order, including one with an equal value.
  void currentChanged();
  // Every posted event.
  void posted(const qvn::app::IslandEvent& event);

 private:
  Clock& clock_;
  std::optional<IslandEvent> current_;
  Instant postedAt_ = distantPast;
  QPointer<QObject> poster_;
};

}  // namespace qvn::app
