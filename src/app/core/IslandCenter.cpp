#include "app/core/IslandCenter.h"

namespace qvn::app {

const Instant IslandCenter::distantPast = instantFromUnixSeconds(-62135596800.0);

IslandCenter::IslandCenter(Clock& clock, QObject* parent) : QObject(parent), clock_(clock) {}

IslandCenter& IslandCenter::shared() {
  static auto* hub = new IslandCenter;
  return *hub;
}

void IslandCenter::post(const IslandEvent& event) {
  // Both fields change before anyone is told, so an observer of `current` reads the new time.
  current_ = event;
  postedAt_ = clock_.now();
  emit currentChanged();
  emit posted(event);
}

void IslandCenter::setCurrent(std::optional<IslandEvent> event) {
  current_ = std::move(event);
  emit currentChanged();
}

}  // namespace qvn::app
