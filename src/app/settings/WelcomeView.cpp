/*
 * Builds the welcome page as three numbered step cards, an optional start-at-login switch and a
 * Done button, and keeps their words current. The constructor lays out cards whose titles and
 * details start empty and ends in refresh(), which fills them from the model, the shortcut state
 * and the login item. Model signals, the hotkey notification and each show lead to that same
 * refresh(). The step buttons post a notification or ask for the grant, and what came of it is
 * picked up by a later refresh(). Done saves the onboarded flag through finish() and then calls
 * the callback given to the constructor.
 */
#include "app/settings/WelcomeView.h"

#include "app/core/AppModel.h"
#include "app/core/Notifications.h"
#include "app/look/BrandMark.h"
#include "app/look/Colors.h"
#include "app/look/GlassButton.h"
#include "app/look/GlassSurface.h"
#include "app/look/Symbols.h"
#include "app/look/Typography.h"
#include "app/settings/SettingsLook.h"
#include "desktop/LoginItem.h"
#include "qvnkit/core/Brand.h"
#include "qvnkit/settings/Hotkey.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QShowEvent>
#include <QVBoxLayout>

namespace qvn::app {
namespace {

// A string_view need not end in a null byte, so the length is passed along with the pointer.
QString text(std::string_view value) {
  return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

// The step number, white on a clay disc.
class StepNumber : public QWidget {
 public:
  explicit StepNumber(QString number, QWidget* parent = nullptr)
      : QWidget(parent), number_(std::move(number)) {
    setFixedSize(22, 22);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Colors::clay(palette()));
    painter.drawEllipse(QRectF(rect()));
    QFont font = SettingsLook::caption();
    font.setBold(true);
    painter.setFont(font);
    // Text is drawn with the pen, which was switched off so the disc has no outline; it must be
    // set again before drawText().
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter, number_);
  }

 private:
  QString number_;
};

// The green check and words that replace a step's button once the step is done.
QWidget* confirmation(const QString& words, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  const QColor green = Colors::brandSuccess(box->palette());
  auto* mark = new QLabel(box);
  mark->setPixmap(Symbols::icon(Symbol("checkmark.circle.fill"), green).pixmap(16, 16));
  auto* label = SettingsLook::plainLabel(words, box);
  SettingsLook::setTextColor(label, green);
  row->addWidget(mark);
  row->addWidget(label);
  return box;
}

}  // namespace

// The model is kept by reference and the login item by pointer, so both must outlive the view.
WelcomeView::WelcomeView(AppModel& model, Parts parts, std::function<void()> done, QWidget* parent)
    : QWidget(parent), model_(model), parts_(std::move(parts)), onDone_(std::move(done)) {
  setFixedWidth(fixedWidth);
  setMinimumHeight(leastHeight);
  // addStep() finds this column again through layout() and casts it to QVBoxLayout, so it must be
  // installed before the first step. Each step lands below what the column already holds.
  auto* column = new QVBoxLayout(this);
  column->setSpacing(14);

  // Header: the mark and the greeting.
  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  header->addWidget(new BrandMark(48, false, this), 0, Qt::AlignVCenter);
  auto* greeting = new QVBoxLayout;
  greeting->setSpacing(2);
  auto* title = SettingsLook::plainLabel(QStringLiteral("Welcome to ") + text(Brand::name), this);
  QFont titleFont = Typography::body();
  // Scaled from the body font so the title follows its size: a body of 10 points gives 14.5.
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.45);
  titleFont.setWeight(QFont::DemiBold);
  title->setFont(titleFont);
  greeting->addWidget(title);
  auto* tagline = SettingsLook::plainLabel(
      QStringLiteral("Your router, one keystroke away in every app."), this);
  SettingsLook::setTextColor(tagline, Colors::secondaryText(palette()));
  greeting->addWidget(tagline);
  header->addLayout(greeting, 1);
  column->addLayout(header);

  auto* tryIt = new QPushButton(QStringLiteral("Try it"), this);
  glassButton(tryIt, false);
  connect(tryIt, &QPushButton::clicked, this,
          [this] { model_.notifications().post(QString::fromLatin1(qvnOpenBar)); });
  // This step is never "done": with no confirmed text its confirmed pointer stays null and its
  // button stays visible, so refresh() must not touch shortcut_.confirmed.
  shortcut_ = addStep(QStringLiteral("1"), tryIt, {});

  auto* allow = new QPushButton(QStringLiteral("Allow…"), this);
  glassButton(allow, false);
  connect(allow, &QPushButton::clicked, this, [this] {
    // Calling an empty std::function throws, so a view built without this part skips the request
    // and only re-reads the grant.
    if (parts_.requestTrust) parts_.requestTrust();
    // The desktop may have no settings program to open, and then no activation ever comes
    // back to re-read the grant: read it at once as well.
    model_.checkAccessibility();
  });
  trust_ = addStep(QStringLiteral("2"), allow, QStringLiteral("Allowed"));

  auto* signIn = new QPushButton(QStringLiteral("Sign in"), this);
  glassButton(signIn, true);
  connect(signIn, &QPushButton::clicked, this, [this] {
    // Nothing is signed in here. The step turns to its confirmed look when the model reports the
    // sign-in through authChanged.
    model_.notifications().post(QString::fromLatin1(qvnCommand), QStringLiteral("settings"));
  });
  signIn_ = addStep(QStringLiteral("3"), signIn, QStringLiteral("Signed in"));

  column->addStretch(1);
  auto* bottom = new QHBoxLayout;
  if (parts_.loginItem) {
    // Without a login item this pointer stays null, so refresh() and callers of loginSwitch() have
    // to test it.
    loginSwitch_ = new QCheckBox(QStringLiteral("Start when I sign in to this computer"), this);
    // Only the person's own click acts; the state shown is always read back from the desktop.
    connect(loginSwitch_, &QCheckBox::clicked, this, [this](bool on) {
      parts_.loginItem->setEnabled(on);
      // If the desktop did not take the change, this puts the box back to what enabled() reports.
      refresh();
    });
    bottom->addWidget(loginSwitch_);
  }
  bottom->addStretch(1);
  done_ = new QPushButton(QStringLiteral("Done"), this);
  glassButton(done_, true);
  done_->setDefault(true);
  done_->setAutoDefault(true);
  connect(done_, &QPushButton::clicked, this, &WelcomeView::finish);
  bottom->addWidget(done_);
  column->addLayout(bottom);

  connect(&model_, &AppModel::settingsChanged, this, &WelcomeView::refresh);
  connect(&model_, &AppModel::authChanged, this, &WelcomeView::refresh);
  connect(&model_, &AppModel::accessibilityTrustedChanged, this, &WelcomeView::refresh);
  // The shortcut can be taken or freed while the window is open; step 1 must name the one that
  // answers now, which the centre says after each registration.
  model_.notifications().observe(QString::fromLatin1(qvnHotkeyChanged), this,
                                 [this](const QVariant&) { refresh(); });
  // Coming back from the desktop's settings is when a new grant shows; the bus call stays out of
  // painting.
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
          [this](Qt::ApplicationState state) {
            // A hidden window does not ask. A changed answer reaches the step through
            // accessibilityTrustedChanged.
            if (state == Qt::ApplicationActive && isVisible()) model_.checkAccessibility();
          });
  // Comes last because it writes to the labels of all three steps, which exist only after the
  // addStep() calls.
  refresh();
}

// Builds one card and returns pointers to the parts refresh() changes later; the widgets
// themselves belong to their Qt parents. The caller connects the button first and passes it in,
// and an empty confirmedText leaves out the confirmation.
WelcomeView::Step WelcomeView::addStep(const QString& number, QPushButton* button,
                                       const QString& confirmedText) {
  Step step;
  auto* card = new QWidget;
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(14, 12, 14, 12);
  row->setSpacing(12);
  row->addWidget(new StepNumber(number, card), 0, Qt::AlignTop);
  auto* words = new QVBoxLayout;
  words->setSpacing(3);
  step.title = SettingsLook::plainLabel(QString(), card);
  step.title->setFont(SettingsLook::headline());
  step.detail = SettingsLook::plainLabel(QString(), card);
  step.detail->setFont(Typography::callout());
  step.detail->setWordWrap(true);
  SettingsLook::setTextColor(step.detail, Colors::secondaryText(palette()));
  words->addWidget(step.title);
  words->addWidget(step.detail);
  row->addLayout(words, 1);
  step.button = button;
  // The button was created as a child of the view; from here it belongs to the card and goes with
  // it.
  button->setParent(card);
  row->addWidget(button, 0, Qt::AlignTop);
  if (!confirmedText.isEmpty()) {
    step.confirmed = confirmation(confirmedText, card);
    // Takes the place beside the button. refresh() shows one of the two, so the card never offers
    // an action that is already done.
    row->addWidget(step.confirmed, 0, Qt::AlignTop);
  }
  auto* surface = new GlassSurface(card, 14, std::nullopt, false, this);
  static_cast<QVBoxLayout*>(layout())->addWidget(surface);
  return step;
}

// The cases are tried in order: nothing grabbed points to the tray menu, a fallback names the
// fallback preset, and otherwise the chosen preset is named. An unset state therefore reads as if
// the chosen shortcut works.
QString WelcomeView::shortcutTitle(const std::string& chosenPreset,
                                   const std::optional<ShortcutState>& state) {
  if (state && state->nothingGrabbed) return QStringLiteral("Open the bar from the tray menu");
  // Only borrows the caller's string, which lives until this function returns; the view must not
  // be kept longer.
  const std::string_view preset =
      state && state->fellBack ? Hotkey::fallbackPreset : std::string_view(chosenPreset);
  return QStringLiteral("Press ") + text(Hotkey::named(preset).label);
}

// Can run any number of times, since it sets every value afresh and adds no widgets.
void WelcomeView::refresh() {
  const std::optional<ShortcutState> state =
      parts_.shortcutState ? parts_.shortcutState() : std::nullopt;
  shortcut_.title->setText(shortcutTitle(model_.settings().shortcut, state));
  QString tryDetail = QStringLiteral(
      "A bar opens over whatever you are doing. Type a request, press Return; the router picks the "
      "model and says which one, what it cost and how long it took.");
  if (state && state->nothingGrabbed) {
    tryDetail =
        QStringLiteral("Another program holds every shortcut the bar could use. ") + tryDetail;
  }
  shortcut_.detail->setText(tryDetail);

  // Reads the answer the model holds now; asking again is left to checkAccessibility(), called by
  // the Allow button and on activation.
  const bool trusted = model_.accessibilityTrusted();
  trust_.title->setText(QStringLiteral("Allow Accessibility"));
  trust_.detail->setText(
      trusted
          ? QStringLiteral("Granted. The bar can read what you selected and paste the answer "
                           "straight back.")
          : QStringLiteral("So the bar can read the text you selected and paste the answer back "
                           "where the cursor was. Linux asks once."));
  // Button and confirmation get opposite values, so a grant that is withdrawn brings the button
  // back.
  trust_.button->setVisible(!trusted);
  trust_.confirmed->setVisible(trusted);

  const auto& auth = model_.auth();
  signIn_.title->setText(QStringLiteral("Sign in"));
  // Where the key is (or will be) kept, said as it is.
  QString signInDetail;
  if (auth) {
    // A sign-in that names no workspace and no person has nobody to name.
    const bool named = (auth->workspace || auth->user) && !auth->label().empty();
    signInDetail = named ? QStringLiteral("Signed in as ") + QString::fromStdString(auth->label()) +
                               QStringLiteral(".")
                         : QStringLiteral("Signed in.");
    // The place is a sentence of its own, added after a space only when the model can name one.
    if (const auto place = model_.keyPlace())
      signInDetail += QStringLiteral(" ") + QString::fromStdString(*place);
  } else if (model_.secrets().usesKeyStore()) {
    signInDetail = QStringLiteral(
        "A browser page opens; approve the code and the key is sealed in your keyring.");
  } else {
    signInDetail = QStringLiteral(
        "A browser page opens; approve the code and the key is kept in a private file in your "
        "settings folder.");
  }
  signIn_.detail->setText(signInDetail);
  signIn_.button->setVisible(!auth);
  signIn_.confirmed->setVisible(auth.has_value());

  if (loginSwitch_) {
    // setChecked() emits toggled when the value changes; the blocker keeps this read-back silent
    // until the block ends.
    const QSignalBlocker blocker(loginSwitch_);
    loginSwitch_->setChecked(parts_.loginItem->enabled());
  }
  // Grows with the details so no line or button is cut off with this desktop's fonts.
  if (layout()) {
    // The details wrap, so the height depends on the width and is asked for at the fixed one.
    const int needed = layout()->hasHeightForWidth() ? layout()->heightForWidth(fixedWidth)
                                                     : layout()->sizeHint().height();
    // With leastHeight at 480, a needed height of 530 gives 530 and one of 430 gives 480. It is
    // set anew each time, so shorter texts lower the minimum again.
    setMinimumHeight(std::max(leastHeight, needed));
  }
}

// No change signal of the login item is connected, so showing the window is one of the moments its
// switch catches up.
void WelcomeView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  refresh();
}

void WelcomeView::keyPressEvent(QKeyEvent* event) {
  // Return is "Done" wherever the focus is, as in a dialog whose default button it is.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // Goes through the button so that Return and a mouse click take the same path to finish().
    done_->click();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void WelcomeView::finish() {
  // Starts from the settings as they are now, so the save changes the onboarded flag and keeps the
  // rest.
  Settings copy = model_.settings();
  copy.onboarded = true;
  // A failed save shows nothing: the window still closes, and the next launch welcomes again.
  (void)model_.save(copy);
  // Runs after the save attempt, so the flag is already settled when the owner reacts.
  if (onDone_) onDone_();
}

}  // namespace qvn::app
