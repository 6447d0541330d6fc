/*
 * Keeps one event, its posting time and its sender. Removal by a sender goes through the plain
 * replacement, so it signals a change too.
 */
#include "app/core/IslandCenter.h"

#include <algorithm>

namespace qvn::app {

// 719,162 days of 86,400 seconds before 1970.
const Instant IslandCenter::distantPast = instantFromUnixSeconds(-62135596800.0);

IslandCenter::IslandCenter(Clock& clock, QObject* parent) : QObject(parent), clock_(clock) {}

IslandCenter& IslandCenter::shared() {
  static auto* hub = new IslandCenter;
  return *hub;
}

void IslandCenter::post(const IslandEvent& event, QObject* poster) {
  // Every field changes before anyone is told, so an observer of `current` reads the new time
  // and sender.
  current_ = event;
  postedAt_ = clock_.now();
  poster_ = poster;
  emit currentChanged();
  emit posted(event);
}

void IslandCenter::setCurrent(std::optional<IslandEvent> event) {
  current_ = std::move(event);
  poster_ = nullptr;
  emit currentChanged();
}

bool IslandCenter::clearOwn(const QObject* poster, std::initializer_list<IslandEvent::Kind> kinds) {
  // Without the null test, a null `poster` would match an event posted with no sender or whose
  // sender was destroyed, since both leave `poster_` null.
  if (!current_ || poster == nullptr || poster_.data() != poster) return false;
  if (std::find(kinds.begin(), kinds.end(), current_->kind()) == kinds.end()) return false;
  setCurrent(std::nullopt);
  return true;
}

}  // namespace qvn::app
