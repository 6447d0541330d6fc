/*
 * Gives each piece of work its own single-shot Qt timer, so pending delays run independently of
 * each other.
 */
#include "desktop/QtScheduler.h"

#include <QTimer>

namespace qvn::desktop {

QtScheduler::QtScheduler(QObject* parent) : QObject(parent) {}

void QtScheduler::after(std::chrono::milliseconds delay, std::function<void()> work) {
  QTimer::singleShot(delay, Qt::PreciseTimer, this, [work = std::move(work)] { work(); });
}

}  // namespace qvn::desktop
