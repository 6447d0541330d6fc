#include "app/look/ErrorBanner.h"

#include "app/look/Colors.h"
#include "app/look/GlassButton.h"
#include "app/look/Symbols.h"
#include "app/look/Typography.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace qvn::app {

std::optional<QString> ErrorBanner::recoveryLabel(PlatformError::Code code) {
  PlatformError probe;
  probe.code = code;
  if (const auto label = probe.action()) return QString::fromStdString(*label);
  return std::nullopt;
}

ErrorBanner::ErrorBanner(const PlatformError& error, std::function<void()> action, QWidget* parent)
    : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(10, 10, 10, 10);
  row->setSpacing(8);

  const QFont font = Typography::callout();
  const int side = QFontMetrics(font).height();
  auto* icon = new QLabel(this);
  icon->setPixmap(
      Symbols::icon(Symbol("exclamationmark.triangle.fill"), Colors::brandWarning(palette()))
          .pixmap(side, side));
  icon->setFixedSize(side, side);
  row->addWidget(icon, 0, Qt::AlignTop);

  message_ = new QLabel(QString::fromStdString(error.message), this);
  message_->setTextFormat(Qt::PlainText);
  message_->setFont(font);
  message_->setWordWrap(true);
  // The first line beside the icon, and as many lines as the width the banner gets needs: a
  // policy without height-for-width would size the text for a width it may not get, leaving it
  // centred in spare room or cut mid-line.
  message_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Minimum);
  policy.setHeightForWidth(true);
  message_->setSizePolicy(policy);
  row->addWidget(message_, 1, Qt::AlignTop);

  const auto label = recoveryLabel(error.code);
  if (label && action) {
    button_ = new QPushButton(*label, this);
    glassButton(button_, false);
    connect(button_, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
    row->addWidget(button_, 0, Qt::AlignTop);
  }
}

void ErrorBanner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), 12, 12);
  painter.fillPath(path, Colors::withOpacity(Colors::brandWarning(palette()), 0.10));
}

}  // namespace qvn::app
