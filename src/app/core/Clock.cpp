/*
 * Reads the system's wall clock and hands delayed work to Qt's single-shot timers, all through one
 * shared instance.
 */
#include "app/core/Clock.h"

#include <QObject>
#include <QTimer>

namespace qvn::app {
namespace {

class SystemClock final : public Clock {
 public:
  Instant now() const override { return Instant(std::chrono::system_clock::now()); }

  void schedule(std::chrono::milliseconds delay, QObject* receiver,
                std::function<void()> work) override {
    if (delay.count() < 0) delay = std::chrono::milliseconds(0);
    QTimer::singleShot(delay, Qt::PreciseTimer, receiver, std::move(work));
  }
};

}  // namespace

Clock& Clock::system() {
  // Built on the first call; the language lets only one thread construct it.
  static SystemClock clock;
  return clock;
}

}  // namespace qvn::app
