#pragma once

#include <QObject>

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/Clock.h"
#include "qvnkit/settings/Settings.h"

namespace qvn::app {

// Small usage events (kinds and counts, never text the person wrote or read), sent in batches to
// the signed-in workspace. Nothing is kept or sent unless activity logging is on and a key is
// present. Recording and flushing are safe from any thread; the upload runs on the thread pool on
// copies, so the main thread never waits for the network.
class ActivityLog : public QObject {
  Q_OBJECT

 public:
  static constexpr std::size_t capacity = 1000;
  static constexpr std::size_t batchSize = 200;
  static constexpr std::chrono::seconds flushInterval{300};

  // Starts the repeating flush on `clock`; the first one comes one interval from now.
  explicit ActivityLog(Clock& clock = Clock::system(), QObject* parent = nullptr);

  // The most bytes of an identifier that came from outside (a request id, a model name) that an
  // event carries.
  static constexpr std::size_t idLimit = 256;
  // `id` cut to idLimit bytes, never inside a character, before anything records or sends it.
  static std::string outsideId(std::string_view id);

  // Records one event: "ts" (seconds since 1970 with fraction) and "kind", then `fields`, whose
  // entries win over those two. `fields` must be an object of numbers and strings.
  void track(std::string_view kind, const nlohmann::json& fields = nlohmann::json::object());

  // Takes every waiting event and sends the oldest 200 in one request; the rest are dropped.
  void flush();

  // Hands over the settings and the key in one step, so a flush never sees one without the other.
  void setAccount(const Settings& settings, std::optional<std::string> apiKey);

  // Copies of what the log holds now.
  std::vector<nlohmann::json> queued() const;
  Settings settings() const;
  std::optional<std::string> apiKey() const;

 private:
  void scheduleTick();
  // The waiting events, oldest first; under the lock.
  std::vector<nlohmann::json> inOrder() const;
  static void upload(Settings settings, std::string apiKey, std::vector<nlohmann::json> batch);

  Clock& clock_;
  mutable std::mutex lock_;
  // A ring of at most `capacity` events: once full, a new event takes the place of the oldest, so
  // recording costs the same however often it comes.
  std::vector<nlohmann::json> ring_;
  std::size_t oldest_ = 0;
  Settings settings_ = Settings::defaults();
  std::optional<std::string> apiKey_;
};

}  // namespace qvn::app
