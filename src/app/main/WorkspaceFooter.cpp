/*
 * Builds the footer card once and keeps it in step with the model: the constructor lays out the
 * mark, dot, label and two buttons, and refresh() sets what depends on the sign-in or the router
 * label. It runs at the end of construction and again on each authChanged or settingsChanged. Both
 * buttons lead to postSettings(), which only posts a message.
 */
#include "app/main/WorkspaceFooter.h"

#include "app/core/AppModel.h"
#include "app/look/Colors.h"
#include "app/look/GlassButton.h"
#include "app/look/GlassSurface.h"
#include "app/look/PlainToolTip.h"
#include "app/look/WidgetKit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace qvn::app {
namespace {

using namespace WidgetKit;

constexpr int markSize = 18;
constexpr int dotSize = 7;

// The sign-in dot, laid over the mark's bottom-trailing corner.
class StatusDot : public QWidget {
 public:
  explicit StatusDot(QWidget* parent) : QWidget(parent) {
    setFixedSize(dotSize, dotSize);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  // Keeps the state twice: on_ for painting, and a dynamic property that signedInLook() can read
  // through the plain QWidget pointer in dot_.
  void setOn(bool on) {
    on_ = on;
    setProperty("qvnSignedIn", on);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Colours are taken from the palette at each paint, so none is stored that could go stale.
    painter.setBrush(on_ ? Colors::brandSuccess(palette())
                         : Colors::withOpacity(Colors::secondaryText(palette()), 0.4));
    painter.drawEllipse(QRectF(rect()));
  }

 private:
  bool on_ = false;
};

}  // namespace

WorkspaceFooter::WorkspaceFooter(AppModel& model, std::function<QWidget*(QWidget*)> mark,
                                 QWidget* parent)
    : QWidget(parent), model_(model) {
  auto* content = new QWidget;
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(10, 10, 10, 10);
  row->setSpacing(8);

  // The dot hangs 2 points past the mark's corner, so the holder is that much larger.
  auto* holder = new QWidget(content);
  holder->setFixedSize(markSize + 2, markSize + 2);
  // Without a factory a blank widget takes the mark's place, so the layout and the dot's position
  // stay the same.
  QWidget* shown = mark ? mark(holder) : new QWidget(holder);
  shown->setParent(holder);
  shown->setFixedSize(markSize, markSize);
  shown->move(0, 0);
  auto* dot = new StatusDot(holder);
  // With a mark of 18 and a dot of 7, the holder is 20 wide and the dot starts at 13, ending
  // exactly at the holder's edge.
  dot->move(markSize + 2 - dotSize, markSize + 2 - dotSize);
  dot->raise();
  dot_ = dot;
  row->addWidget(holder, 0, Qt::AlignVCenter);

  // Given less room than it needs (a "Sign in" button beside it), the line ends in an ellipsis.
  router_ = new ElidedLabel(QString(), caption(), content);
  // Ignoring the size hint keeps a long label from widening the footer; the stretch of 1 gives it
  // whatever room the buttons leave.
  router_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(router_, 1, Qt::AlignVCenter);

  signIn_ = new QPushButton(QStringLiteral("Sign in"), content);
  glassButton(signIn_, true);
  signIn_->setFont(caption());
  connect(signIn_, &QPushButton::clicked, this, &WorkspaceFooter::postSettings);
  row->addWidget(signIn_, 0, Qt::AlignVCenter);

  settings_ = iconButton(Symbol("gearshape"), QStringLiteral("Settings"),
                         QStringLiteral("Settings"), content);
  connect(settings_, &QToolButton::clicked, this, &WorkspaceFooter::postSettings);
  row->addWidget(settings_, 0, Qt::AlignVCenter);

  card_ = new GlassSurface(content, 14, std::nullopt, false, this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(8, 8, 8, 8);
  outer->addWidget(card_);

  connect(&model_, &AppModel::authChanged, this, &WorkspaceFooter::refresh);
  connect(&model_, &AppModel::settingsChanged, this, &WorkspaceFooter::refresh);
  refresh();
}

bool WorkspaceFooter::signedInLook() const {
  return dot_->property("qvnSignedIn").toBool();
}

// Exactly one of the two buttons is visible afterwards. The cast holds because dot_ is set only in
// the constructor, to a StatusDot.
void WorkspaceFooter::refresh() {
  const bool signedIn = model_.auth().has_value();
  static_cast<StatusDot*>(dot_)->setOn(signedIn);
  const QString text = QString::fromStdString(model_.routerLabel());
  router_->setText(text);
  // The tooltip carries the full text, since the line itself may be cut short.
  setPlainToolTip(router_, text);
  signIn_->setVisible(!signedIn);
  settings_->setVisible(signedIn);
}

void WorkspaceFooter::postSettings() {
  model_.notifications().post(QString::fromLatin1(qvnCommand), QStringLiteral("settings"));
}

}  // namespace qvn::app
