#pragma once

#include <QObject>
#include <QString>

namespace qvn::app {

// What the Writing tab shows of the writing assistant: whether its badge is on screen and its
// one-line state. The launch hands the window an adapter over the assistant; without one the
// tab shows no status line.
class WritingStatus : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  virtual bool visible() const = 0;
  virtual QString diagnostic() const = 0;

 signals:
  void changed();
};

}  // namespace qvn::app
