#pragma once

#include "desktop/Scheduler.h"

#include <QObject>

namespace qvn::desktop {

// Precise single-shot timers on the Qt thread of this object; pending work is dropped with it.
class QtScheduler : public QObject, public Scheduler {
  Q_OBJECT
 public:
  explicit QtScheduler(QObject* parent = nullptr);
  void after(std::chrono::milliseconds delay, std::function<void()> work) override;
};

}  // namespace qvn::desktop
