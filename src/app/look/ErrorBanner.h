#pragma once

#include "qvnkit/client/PlatformError.h"

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <optional>

namespace qvn::app {

// A warning strip that shows one failure with, when the person can act on it and the caller gave
// an action, a recovery button.
class ErrorBanner : public QWidget {
  Q_OBJECT
 public:
  ErrorBanner(const PlatformError& error, std::function<void()> action, QWidget* parent = nullptr);

  // The recovery button's title for an error code, none when there is nothing to try.
  static std::optional<QString> recoveryLabel(PlatformError::Code code);

  QLabel* messageLabel() const { return message_; }
  QPushButton* recoveryButton() const { return button_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* message_ = nullptr;
  QPushButton* button_ = nullptr;
};

}  // namespace qvn::app
