/*
 * Gathers usage events in memory under one lock and sends them in batches from a timer. Events
 * wait in the ring until flush() empties it, copies the account under the same lock and gives a
 * batch to a pool thread. The account set last governs both ends: without a key or with logging
 * off, nothing is recorded and whatever still waits is dropped at the next flush.
 */
#include "app/core/ActivityLog.h"

#include <QThreadPool>

#include <algorithm>

#include "qvnkit/client/PlatformClient.h"

namespace qvn::app {

ActivityLog::ActivityLog(Clock& clock, QObject* parent) : QObject(parent), clock_(clock) {
  scheduleTick();
}

void ActivityLog::scheduleTick() {
  clock_.schedule(flushInterval, this, [this] {
    flush();
    scheduleTick();
  });
}

std::string ActivityLog::outsideId(std::string_view id) {
  if (id.size() <= idLimit) return std::string(id);
  // The byte at `end` is the first one cut off; while it is a UTF-8 continuation byte, the cut
  // would split a character. With a character at bytes 255 to 257, `end` steps from 256 to 255 and
  // the whole character goes.
  std::size_t end = idLimit;
  while (end > 0 && (static_cast<unsigned char>(id[end]) & 0xC0) == 0x80) --end;
  return std::string(id.substr(0, end));
}

void ActivityLog::track(std::string_view kind, const nlohmann::json& fields) {
  std::lock_guard guard(lock_);
  if (!settings_.logActivity || !apiKey_) return;
  nlohmann::json event = nlohmann::json::object();
  event["ts"] = unixSeconds(clock_.now());
  event["kind"] = std::string(kind);
  if (fields.is_object()) {
    for (const auto& [key, value] : fields.items()) event[key] = value;
  }
  if (ring_.size() < capacity) {
    ring_.push_back(std::move(event));
  } else {
    ring_[oldest_] = std::move(event);
    // After slot 999 the oldest event is in slot 0 again.
    oldest_ = (oldest_ + 1) % capacity;
  }
}

std::vector<nlohmann::json> ActivityLog::inOrder() const {
  std::vector<nlohmann::json> events;
  events.reserve(ring_.size());
  for (std::size_t i = 0; i < ring_.size(); ++i) {
    events.push_back(ring_[(oldest_ + i) % ring_.size()]);
  }
  return events;
}

void ActivityLog::flush() {
  std::vector<nlohmann::json> taken;
  Settings settings;
  std::optional<std::string> apiKey;
  {
    std::lock_guard guard(lock_);
    // Oldest first, so the cut to batchSize below drops the newest; `oldest_` must be 0 for the
    // emptied ring to refill by appending.
    std::rotate(ring_.begin(), ring_.begin() + static_cast<std::ptrdiff_t>(oldest_), ring_.end());
    oldest_ = 0;
    taken.swap(ring_);
    settings = settings_;
    apiKey = apiKey_;
  }
  if (taken.empty()) return;
  // Logging switched off or signed out since the events were recorded: they are discarded.
  if (!apiKey || !settings.logActivity) return;
  if (taken.size() > batchSize) taken.resize(batchSize);
  // The task holds copies and no `this`, so it can outlive the log.
  QThreadPool::globalInstance()->start(
      [settings = std::move(settings), key = std::move(*apiKey), batch = std::move(taken)] {
        upload(settings, key, batch);
      });
}

void ActivityLog::setAccount(const Settings& settings, std::optional<std::string> apiKey) {
  std::lock_guard guard(lock_);
  settings_ = settings;
  apiKey_ = std::move(apiKey);
}

std::vector<nlohmann::json> ActivityLog::queued() const {
  std::lock_guard guard(lock_);
  return inOrder();
}

Settings ActivityLog::settings() const {
  std::lock_guard guard(lock_);
  return settings_;
}

std::optional<std::string> ActivityLog::apiKey() const {
  std::lock_guard guard(lock_);
  return apiKey_;
}

void ActivityLog::upload(Settings settings, std::string apiKey, std::vector<nlohmann::json> batch) {
  // A failed upload is lost on purpose: activity is a courtesy to the workspace, not a record.
  (void)PlatformClient(std::move(settings), std::move(apiKey)).logActivity(batch);
}

}  // namespace qvn::app
