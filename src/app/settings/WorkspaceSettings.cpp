/*
 * Runs the settings tab for signing in by browser or pasted key, signing out and choosing the
 * router. The three build methods create the widgets once; from then on refresh() shows, hides and
 * relabels them from the model and ends in refreshRouter(). Model signals lead to refresh(), which
 * leaves the typed address, tenant and key alone. The router fields are filled by loadRouter(), at
 * construction and on each show, and put back by resetToHosted(). The switch and the kind live in
 * onPrem_ and prefix_ until a save, so the page can differ from the settings in force. Failures
 * appear as banners, which setBanner() replaces.
 */
#include "app/settings/WorkspaceSettings.h"

#include "app/core/AppModel.h"
#include "app/look/Colors.h"
#include "app/look/ErrorBanner.h"
#include "app/look/GlassButton.h"
#include "app/look/Symbols.h"
#include "app/look/Typography.h"
#include "app/settings/Row.h"
#include "app/settings/SettingsLook.h"
#include "qvnkit/settings/UrlParts.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace qvn::app {
namespace {

QString text(const std::string& value) {
  return QString::fromStdString(value);
}

// Used by refreshRouter() to lock the controls whose setting the organisation has fixed.
bool managed(const AppModel& model, const char* key) {
  return isManaged(model.managedKeys(), key);
}

// Only spaces and tabs count as blank: a key of line breaks is still sent for checking.
bool blankKey(const QString& value) {
  // all_of() is true for an empty range, so an empty field counts as blank too.
  return std::all_of(value.begin(), value.end(), [](QChar c) {
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
  });
}

// The circle with the sign-in's initial.
class Avatar : public QLabel {
 public:
  explicit Avatar(QWidget* parent) : QLabel(parent) {
    setFixedSize(36, 36);
    setAlignment(Qt::AlignCenter);
    setTextFormat(Qt::PlainText);
    setFont(SettingsLook::headline());
    QPalette palette = this->palette();
    // QLabel draws its text in the WindowText colour, so this makes the letter white on the disc.
    palette.setColor(QPalette::WindowText, Qt::white);
    setPalette(palette);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Colors::clay(palette()));
    painter.drawEllipse(rect());
    // QLabel::paintEvent() opens its own painter on this widget, and two may not be active at
    // once. The disc is drawn first so the letter lies on top of it.
    painter.end();
    QLabel::paintEvent(event);
  }
};

// An address with a host and a scheme other than http or https: saving refuses it with its own
// message, and the plain-http warning would speak of a scheme it does not have.
bool otherScheme(const std::string& address) {
  const auto parts = UrlParts::parse(address);
  // An address that does not parse, or lacks a scheme or host, is not "another scheme", so
  // refreshRouter() still passes it to the insecure-address check.
  if (!parts || parts->scheme.empty() || parts->host.empty()) return false;
  const QString scheme = QString::fromStdString(parts->scheme).toLower();
  return scheme != QLatin1String("http") && scheme != QLatin1String("https");
}

}  // namespace

// The model is held by reference and must outlive the page. The sections appear on the page in the
// order they are built.
WorkspaceSettings::WorkspaceSettings(AppModel& model, std::function<void(const QUrl&)> openUrl,
                                     QWidget* parent)
    : SettingsPage(parent), model_(model), openUrl_(std::move(openUrl)) {
  // All three sections must be built before loadRouter() and refresh(), which use their widgets
  // without testing for null.
  buildWorkspaceSection();
  buildKeySection();
  buildRouterSection();

  // The braced list compiles because these signals share one member pointer type; a signal with
  // other parameters needs a connect() of its own.
  for (auto signal : {&AppModel::authChanged, &AppModel::deviceFlowChanged,
                      &AppModel::deviceFlowStatusChanged, &AppModel::settingsChanged,
                      &AppModel::managedKeysChanged, &AppModel::signOutProblemChanged}) {
    connect(&model_, signal, this, &WorkspaceSettings::refresh);
  }
  // Sets onPrem_, prefix_ and the fields first, because refresh() ends in refreshRouter(), which
  // decides from onPrem_ and the typed address what to show.
  loadRouter();
  refresh();
}

// ---- building ----------------------------------------------------------------------------------

void WorkspaceSettings::buildWorkspaceSection() {
  // Builds the signed-in, waiting and signed-out boxes side by side in one section. refresh()
  // shows the one that block() names, so no box is created or destroyed when the state changes.
  const Section section = addSection(QStringLiteral("Workspace"));
  workspaceLayout_ = section.layout;

  // Signed in.
  signedIn_ = new QWidget(section.box);
  signedIn_->setObjectName(QStringLiteral("signedIn"));
  {
    auto* row = new QHBoxLayout(signedIn_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    avatar_ = new Avatar(signedIn_);
    avatar_->setObjectName(QStringLiteral("avatar"));
    row->addWidget(avatar_, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    authLabel_ = SettingsLook::plainLabel(QString(), signedIn_);
    authLabel_->setObjectName(QStringLiteral("authLabel"));
    authLabel_->setFont(SettingsLook::headline());
    texts->addWidget(authLabel_);
    authDetail_ = SettingsLook::captionLabel(QString(), signedIn_);
    authDetail_->setObjectName(QStringLiteral("authDetail"));
    texts->addWidget(authDetail_);
    keyPlace_ = SettingsLook::captionLabel(QString(), signedIn_);
    keyPlace_->setObjectName(QStringLiteral("keyPlace"));
    keyPlace_->setWordWrap(true);
    texts->addWidget(keyPlace_);
    row->addLayout(texts, 1);
    signOut_ = new QPushButton(QStringLiteral("Sign out"), signedIn_);
    signOut_->setObjectName(QStringLiteral("signOut"));
    glassButton(signOut_, false);
    QPalette palette = signOut_->palette();
    palette.setColor(QPalette::ButtonText, Colors::brandDanger(palette));
    signOut_->setPalette(palette);
    row->addWidget(signOut_, 0, Qt::AlignVCenter);
    // The page is not changed here; the model's authChanged signal brings the signed-out box.
    connect(signOut_, &QPushButton::clicked, this, [this] { model_.signOut(); });
  }
  workspaceLayout_->addWidget(signedIn_);

  // Waiting for the browser.
  deviceFlow_ = new QWidget(section.box);
  deviceFlow_->setObjectName(QStringLiteral("deviceFlow"));
  {
    auto* column = new QVBoxLayout(deviceFlow_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    QLabel* title =
        SettingsLook::plainLabel(QStringLiteral("Approve this code in the browser"), deviceFlow_);
    title->setFont(SettingsLook::headline());
    column->addWidget(title);
    userCode_ = SettingsLook::plainLabel(QString(), deviceFlow_);
    userCode_->setObjectName(QStringLiteral("userCode"));
    QFont code = Typography::monospaced(Typography::body());
    // Scales the code with the body font: 30 points for a body of 13, about 23 for a body of 10.
    code.setPointSizeF(30.0 * Typography::body().pointSizeF() / 13.0);
    code.setWeight(QFont::DemiBold);
    userCode_->setFont(code);
    // Lets the person select and copy the code instead of typing it over.
    userCode_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(userCode_);
    column->addWidget(SettingsLook::captionLabel(
        QStringLiteral("The page opened in your browser. If it did not, open it yourself:"),
        deviceFlow_));
    // Starts without an address; refresh() sets the one of the running flow.
    verificationLink_ = SettingsLook::linkLabel(QString(), QUrl(), openUrl_, deviceFlow_);
    verificationLink_->setObjectName(QStringLiteral("verificationLink"));
    verificationLink_->setFont(SettingsLook::caption());
    verificationLink_->setWordWrap(true);
    column->addWidget(verificationLink_);
    auto* spinner = new QProgressBar(deviceFlow_);
    // Equal minimum and maximum put QProgressBar in its busy state, which fits a wait of unknown
    // length.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(48, 10);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), deviceFlow_);
    cancel_->setObjectName(QStringLiteral("cancelFlow"));
    connect(cancel_, &QPushButton::clicked, this, [this] { model_.cancelDeviceFlow(); });
    auto* waiting = new QWidget(deviceFlow_);
    auto* row = new QHBoxLayout(waiting);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(spinner, 0, Qt::AlignVCenter);
    row->addWidget(
        SettingsLook::captionLabel(QStringLiteral("Waiting for the approval\u2026"), waiting), 1);
    row->addWidget(cancel_);
    column->addWidget(waiting);
  }
  workspaceLayout_->addWidget(deviceFlow_);

  // Signed out.
  signedOut_ = new QWidget(section.box);
  signedOut_->setObjectName(QStringLiteral("signedOut"));
  {
    auto* column = new QVBoxLayout(signedOut_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // The title and text start empty because their wording depends on the saved router and on
    // where keys are kept, both read in refresh().
    signInTitle_ = SettingsLook::plainLabel(QString(), signedOut_);
    signInTitle_->setObjectName(QStringLiteral("signInTitle"));
    signInTitle_->setFont(SettingsLook::headline());
    column->addWidget(signInTitle_);
    signInText_ = SettingsLook::captionLabel(QString(), signedOut_);
    signInText_->setObjectName(QStringLiteral("signInText"));
    column->addWidget(signInText_);
    signIn_ = new QPushButton(QStringLiteral("Sign in with the browser"), signedOut_);
    signIn_->setObjectName(QStringLiteral("signIn"));
    glassButton(signIn_, true);
    connect(signIn_, &QPushButton::clicked, this, [this] { model_.startDeviceFlow(); });
    flowStatus_ = SettingsLook::captionLabel(QString(), signedOut_);
    flowStatus_->setObjectName(QStringLiteral("flowStatus"));
    auto* row = new QHBoxLayout;
    row->addWidget(signIn_, 0, Qt::AlignVCenter);
    row->addWidget(flowStatus_, 1, Qt::AlignVCenter);
    row->addStretch(0);
    column->addLayout(row);
  }
  workspaceLayout_->addWidget(signedOut_);
}

void WorkspaceSettings::buildKeySection() {
  // The footer has markup around the command name, which is why it is added as rich text.
  const Section section =
      addSection(QStringLiteral("Or paste a key"),
                 QStringLiteral("An API key from the dashboard, or the token your self-hosted "
                                "<code>qvn serve</code> was started with."),
                 /*richFooter=*/true);
  keySection_ = section.box;
  keySection_->setObjectName(QStringLiteral("keySection"));
  keyFooter_ = section.footer;
  keyLayout_ = section.layout;
  token_ = new QLineEdit(keySection_);
  token_->setObjectName(QStringLiteral("token"));
  token_->setEchoMode(QLineEdit::Password);
  // The field takes one character more than a key may have, so a longer paste is refused whole
  // when it is used instead of being cut where the field ends.
  token_->setMaxLength(static_cast<int>(AppModel::keyLimit) + 1);
  useKey_ = new QPushButton(QStringLiteral("Use key"), keySection_);
  useKey_->setObjectName(QStringLiteral("useKey"));
  // Return in the key field presses nothing: the window has no default button.
  useKey_->setAutoDefault(false);
  auto* row = new QHBoxLayout;
  row->addWidget(token_, 1);
  row->addWidget(useKey_);
  keyLayout_->addLayout(row);
  // Every edit runs refresh(), so the button turns on with the first character that is not blank.
  connect(token_, &QLineEdit::textEdited, this, &WorkspaceSettings::refresh);
  connect(useKey_, &QPushButton::clicked, this, &WorkspaceSettings::useKey);
}

void WorkspaceSettings::buildRouterSection() {
  // The footer's real words are set in refreshRouter(), which shows them only while the
  // organisation controls the address.
  const Section section = addSection(QStringLiteral("Router"), QStringLiteral(" "));
  routerLayout_ = section.layout;
  routerFooter_ = section.footer;
  routerFooter_->setObjectName(QStringLiteral("routerFooter"));

  onPremSwitch_ = new QCheckBox(
      QStringLiteral("Use an on-premises router or a self-hosted platform"), section.box);
  onPremSwitch_->setObjectName(QStringLiteral("onPrem"));
  routerLayout_->addWidget(onPremSwitch_);
  // The two directions differ. Ticking only opens the fields, and nothing is stored until "Save
  // router"; unticking saves the hosted router at once through resetToHosted(). Listening to
  // clicked rather than toggled keeps setChecked() from setting off either.
  connect(onPremSwitch_, &QCheckBox::clicked, this, [this](bool on) {
    onPrem_ = on;
    if (!on) {
      resetToHosted();
    } else {
      refresh();
      // The fields the tick adds lie below the switch, at the foot of a tall tab.
      reveal(routerGroup_);
    }
  });

  routerGroup_ = new QWidget(section.box);
  routerGroup_->setObjectName(QStringLiteral("routerGroup"));
  auto* group = new QVBoxLayout(routerGroup_);
  group->setContentsMargins(0, 0, 0, 0);
  auto* form = new QFormLayout;
  url_ = new QLineEdit(routerGroup_);
  url_->setObjectName(QStringLiteral("routerUrl"));
  url_->setPlaceholderText(QStringLiteral("https://router.example.com or http://127.0.0.1:8080"));
  form->addRow(QStringLiteral("Router URL"), url_);
  kind_ = new QComboBox(routerGroup_);
  kind_->setObjectName(QStringLiteral("kind"));
  // An item's data is the API prefix that gets stored. loadRouter() finds the item again by that
  // data, so the labels can be reworded freely but the data cannot.
  kind_->addItem(QStringLiteral("Self-hosted platform (/api/v1)"), QStringLiteral("/api/v1"));
  // Routes at the root mean no prefix at all, so the data is empty.
  kind_->addItem(QStringLiteral("qvn serve (routes at the root)"), QString());
  form->addRow(QStringLiteral("Kind"), kind_);
  tenant_ = new QLineEdit(routerGroup_);
  tenant_->setObjectName(QStringLiteral("tenant"));
  form->addRow(QStringLiteral("Tenant (optional)"), tenant_);
  group->addLayout(form);
  saveRouter_ = new QPushButton(QStringLiteral("Save router"), routerGroup_);
  saveRouter_->setObjectName(QStringLiteral("saveRouter"));
  glassButton(saveRouter_, true);
  auto* saveRow = new QHBoxLayout;
  saveRow->addStretch(1);
  saveRow->addWidget(saveRouter_);
  group->addLayout(saveRow);
  // The call returns the whole row and hands back its text label in insecure_. Text and font go to
  // the label, visibility to the row, so the symbol disappears with the words.
  insecureRow_ = SettingsLook::symbolLabel("lock.open", QString(),
                                           Colors::brandWarning(routerGroup_->palette()),
                                           routerGroup_, &insecure_);
  insecureRow_->setObjectName(QStringLiteral("insecureRow"));
  insecure_->setObjectName(QStringLiteral("insecureWarning"));
  insecure_->setFont(SettingsLook::caption());
  insecure_->setWordWrap(true);
  group->addWidget(insecureRow_);
  routerLayout_->addWidget(routerGroup_);

  // activated is emitted for a person's choice only, so selecting an item from code leaves prefix_
  // as it is.
  connect(kind_, &QComboBox::activated, this,
          [this](int index) { prefix_ = kind_->itemData(index).toString().toStdString(); });
  // setText() does not emit textEdited, which is why loadRouter() calls refreshRouter() itself.
  connect(url_, &QLineEdit::textEdited, this, &WorkspaceSettings::refreshRouter);
  connect(saveRouter_, &QPushButton::clicked, this, &WorkspaceSettings::saveRouter);
  // Return in the address saves, as the button does (the button is off while the address is
  // set by the organisation).
  connect(url_, &QLineEdit::returnPressed, this, [this] {
    if (saveRouter_->isEnabled()) saveRouter();
  });
}

// ---- state -------------------------------------------------------------------------------------

WorkspaceSettings::Block WorkspaceSettings::block() const {
  // The order decides: a sign-in wins over a flow that is still present, and signed out is what
  // remains.
  if (model_.auth()) return Block::signedIn;
  if (model_.deviceFlow()) return Block::deviceFlow;
  return Block::signedOut;
}

QString WorkspaceSettings::detailLine(const AuthState& auth) {
  // Absent parts leave no stray separator: a user and an edition without a workspace give two
  // parts and one dot, and none of the three gives an empty line.
  QStringList parts;
  if (auth.user) parts << text(auth.user->email);
  if (auth.workspace) parts << SettingsLook::capitalisedWords(text(auth.workspace->plan));
  if (auth.edition) parts << SettingsLook::capitalisedWords(text(*auth.edition));
  return parts.join(QStringLiteral(" \u00B7 "));
}

QString WorkspaceSettings::avatarLetter(const QString& label) {
  // Must come first, because at(0) on an empty string is out of range.
  if (label.isEmpty()) return {};
  // A letter outside the basic plane is two UTF-16 units; both belong on the avatar.
  const qsizetype length = label.at(0).isHighSurrogate() && label.size() > 1 ? 2 : 1;
  // "ada" gives "A".
  return label.left(length).toUpper();
}

void WorkspaceSettings::showEvent(QShowEvent* event) {
  // Fills the fields from the settings again, so an address or tenant typed but not saved is
  // dropped when the tab is shown anew.
  loadRouter();
  refresh();
  SettingsPage::showEvent(event);
}

// Keeps at most one banner per pointer: the old one goes first, and an empty error only removes
// it. A negative index appends to the layout.
void WorkspaceSettings::setBanner(QPointer<ErrorBanner>& banner, QVBoxLayout* layout, int index,
                                  const std::optional<PlatformError>& error, const char* name) {
  // Deleting a widget also takes it out of its layout, and deleting null does nothing. A QPointer
  // becomes null by itself if the banner is destroyed along with its parent.
  delete banner.data();
  banner = nullptr;
  if (!error) return;
  // The layout's widget becomes the parent, so the banner is hidden and destroyed with its
  // section.
  banner = new ErrorBanner(*error, {}, layout->parentWidget());
  banner->setObjectName(QString::fromLatin1(name));
  banner->messageLabel()->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->insertWidget(index < 0 ? layout->count() : index, banner);
}

void WorkspaceSettings::refresh() {
  const Settings& settings = model_.settings();
  // Read once so the three calls below agree and exactly one box is set visible.
  const Block shown = block();

  signedIn_->setVisible(shown == Block::signedIn);
  deviceFlow_->setVisible(shown == Block::deviceFlow);
  signedOut_->setVisible(shown == Block::signedOut);

  // The labels are written only while there is a sign-in to describe; without one their box is
  // hidden.
  if (const auto& auth = model_.auth()) {
    const QString label = text(auth->label());
    avatar_->setText(avatarLetter(label));
    authLabel_->setText(label);
    authDetail_->setText(detailLine(*auth));
    const auto place = model_.keyPlace();
    keyPlace_->setText(place ? text(*place) : QString());
    keyPlace_->setVisible(place.has_value());
  }
  if (const auto& flow = model_.deviceFlow()) {
    userCode_->setText(text(flow->userCode));
    const QUrl address(text(flow->verificationURL));
    // The text shows the address as the model gave it, while the QUrl is what a click opens.
    SettingsLook::setLink(verificationLink_, text(flow->verificationURL), address);
  }
  // Goes by the saved router, so ticking the on-premises switch does not change the title before a
  // save.
  signInTitle_->setText(settings.isHostedRouter()
                            ? QStringLiteral("Sign in to ") + text(std::string(Brand::name))
                            : QStringLiteral("Sign in to your router"));
  // Where the key will be kept, said as it is: the keyring only when the keyring is in use.
  signInText_->setText(
      model_.secrets().usesKeyStore()
          ? QStringLiteral("A browser page opens; approve the code there and the key is sealed in "
                           "your keyring. Nothing is sent until you press Return in the bar.")
          : QStringLiteral("A browser page opens; approve the code there and the key is kept in "
                           "a private file in your settings folder. Nothing is sent until you "
                           "press Return in the bar."));
  const auto& status = model_.deviceFlowStatus();
  flowStatus_->setText(status ? text(*status) : QString());
  flowStatus_->setVisible(status.has_value());

  // A key left behind by the last sign-out must not go unnoticed.
  const std::optional<PlatformError> signOutProblem =
      shown == Block::signedOut ? model_.signOutProblem() : std::nullopt;
  const bool bannerStale =
      signOutProblem.has_value() != (signOutBanner_ != nullptr) ||
      (signOutBanner_ && signOutBanner_->messageLabel()->text() != text(signOutProblem->message));
  // refresh() runs on every edit of the key, so the banner is rebuilt only when the problem
  // appears, goes away or changes its message; otherwise text selected in it would be lost. The
  // message comparison is reached only when banner and problem both exist, because the first
  // comparison catches a mismatch.
  if (bannerStale) setBanner(signOutBanner_, workspaceLayout_, -1, signOutProblem, "signOutError");

  // The key section.
  keySection_->setVisible(!model_.auth());
  // The footer is handled apart from the section's box, and a section may come without one.
  if (keyFooter_) keyFooter_->setVisible(!model_.auth());
  // An empty saved prefix means a router with its routes at the root, which takes a serve token
  // instead of a dashboard key.
  token_->setPlaceholderText(settings.apiPrefix.empty() ? QStringLiteral("Serve token")
                                                        : QStringLiteral("qvn_\u2026"));
  useKey_->setText(checking_ ? QStringLiteral("Checking\u2026") : QStringLiteral("Use key"));
  // Off while a check runs, so a second one cannot be started, and off for a blank field. useKey()
  // tests the same two conditions.
  useKey_->setEnabled(!checking_ && !blankKey(token_->text()));

  refreshRouter();
}

// Updates only the router section, so typing an address does not redo the sign-in and key
// sections. It never writes to the address or tenant fields.
void WorkspaceSettings::refreshRouter() {
  const Settings& settings = model_.settings();
  {
    const QSignalBlocker blocker(onPremSwitch_);
    // Follows onPrem_, not the last click: if unticking fails to save over a self-hosted router,
    // resetToHosted() sets onPrem_ to true again and the tick returns here.
    onPremSwitch_->setChecked(onPrem_);
  }
  // Either reason is enough: a tick not yet saved, or a saved router that is not the hosted one.
  routerGroup_->setVisible(onPrem_ || !settings.isHostedRouter());

  const bool urlManaged = managed(model_, "platformUrl");
  // A managed address locks the switch and the save button as well, since both write the address.
  // Kind and tenant have keys of their own and are locked separately.
  onPremSwitch_->setEnabled(!urlManaged);
  url_->setEnabled(!urlManaged);
  saveRouter_->setEnabled(!urlManaged);
  kind_->setEnabled(!managed(model_, "apiPrefix"));
  tenant_->setEnabled(!managed(model_, "tenant"));
  routerFooter_->setVisible(urlManaged);
  routerFooter_->setText(QStringLiteral("Your organisation set the router (") +
                         QString::fromStdString(model_.store().managedPath().string()) +
                         QStringLiteral(")."));

  std::optional<std::string> warning;
  if (!url_->text().isEmpty() && !otherScheme(url_->text().toStdString())) {
    warning = Settings::insecureWarning(url_->text().toStdString());
  }
  insecure_->setText(warning ? text(*warning) : QString());
  insecureRow_->setVisible(warning.has_value());
}

// ---- actions -----------------------------------------------------------------------------------

void WorkspaceSettings::useKey() {
  if (checking_ || blankKey(token_->text())) return;
  // Set before the model is called, and nothing in this method follows that call, so a callback
  // that runs at once still leaves checking_ false.
  checking_ = true;
  tokenError_.reset();
  setBanner(tokenBanner_, keyLayout_, -1, std::nullopt, "tokenError");
  // Shows "Checking…" and turns the button off before the check starts.
  refresh();
  // The answer may come after the page is gone; the QPointer is null by then and the callback
  // returns without touching any member.
  QPointer<WorkspaceSettings> self(this);
  // toStdString() makes a copy, so edits during the check do not alter the key being checked.
  model_.useToken(token_->text().toStdString(), [self](std::optional<PlatformError> failure) {
    if (!self) return;
    self->checking_ = false;
    if (!failure) {
      self->token_->clear();
    } else if (failure->code != PlatformError::Code::cancelled) {
      // A check overtaken by a sign-out or a router change ends quietly; the key stays typed.
      self->tokenError_ = std::move(failure);
    }
    // After a success or a cancelled check tokenError_ is empty, so this only makes sure no banner
    // is left.
    self->setBanner(self->tokenBanner_, self->keyLayout_, -1, self->tokenError_, "tokenError");
    self->refresh();
    self->reveal(self->tokenBanner_);
  });
}

// Drops the failure only. The typed key and checking_ stay, so a check still running ends through
// its own callback.
void WorkspaceSettings::forgetKeyCheck() {
  // A key check's failure spoke of the router then in force, not of the one saved now.
  tokenError_.reset();
  setBanner(tokenBanner_, keyLayout_, -1, std::nullopt, "tokenError");
}

void WorkspaceSettings::loadRouter() {
  const RouterForm form = RouterForm::load(model_.settings());
  url_->setText(text(form.url));
  prefix_ = form.prefix;
  tenant_->setText(text(form.tenant));
  {
    const QSignalBlocker blocker(kind_);
    // For a prefix that matches neither item findData() gives -1 and the box shows no choice,
    // while prefix_ keeps the value and the next save passes it on.
    kind_->setCurrentIndex(kind_->findData(text(prefix_)));
  }
  // Example: the switch was ticked over the hosted router and the tab left without saving. On
  // return wasOn is true and onPrem_ becomes false, so the reset below runs. With a saved
  // self-hosted router onPrem_ stays true and the fields are just shown.
  const bool wasOn = onPrem_;
  onPrem_ = !model_.settings().isHostedRouter();
  // The switch turning off is the reset, whoever turns it: a switch left on without a save,
  // found over the hosted router when the tab comes back, must not keep a self-hosted key.
  if (wasOn && !onPrem_) {
    resetToHosted();
    // resetToHosted() ends in refresh(), which already covers refreshRouter().
    return;
  }
  refreshRouter();
}

void WorkspaceSettings::saveRouter() {
  routerError_.reset();
  const RouterForm form{url_->text().toStdString(), prefix_, tenant_->text().toStdString()};
  // clean() yields either a refusal or the values to store. A refusal saves nothing, signs nobody
  // out and leaves the typed text in place to be corrected.
  auto cleaned = form.clean();
  if (auto* refused = std::get_if<PlatformError>(&cleaned)) {
    routerError_ = *refused;
  } else {
    const auto& entry = std::get<RouterForm::Entry>(cleaned);
    // Only the three router values are replaced; the other settings are kept as they are now.
    Settings copy = model_.settings();
    copy.platformUrl = entry.platformUrl;
    copy.apiPrefix = entry.apiPrefix;
    copy.tenant = entry.tenant;
    // save() returns a failure or nothing. Signing out waits for success, so a failed save does
    // not cost the person their sign-in.
    if (auto failure = model_.save(copy)) {
      routerError_ = std::move(failure);
    } else {
      // Every save of a router signs out, even of the same values: the person asked for a fresh
      // start with this router.
      model_.signOut();
      forgetKeyCheck();
    }
  }
  // The banner goes between the save button and the address warning.
  auto* group = qobject_cast<QVBoxLayout*>(routerGroup_->layout());
  setBanner(routerBanner_, group, group->indexOf(insecureRow_), routerError_, "routerError");
  // Runs before reveal() because it decides whether the group that holds the banner is visible.
  refresh();
  reveal(routerBanner_);
}

void WorkspaceSettings::resetToHosted() {
  routerError_.reset();
  // A copy, not a reference: the save below may sign out, and the plan of the earlier sign-in is
  // still needed afterwards.
  const std::optional<AuthState> before = model_.auth();
  Settings copy = model_.settings();
  copy.platformUrl = std::string(Brand::hostedURL);
  copy.apiPrefix = std::string(Brand::defaultAPIPrefix);
  copy.tenant.clear();
  // The model signs out by itself when the router really changes, whatever the plan.
  const auto failure = model_.save(copy);
  if (failure) {
    // The switch goes back on with the group, which still shows the router that stays in force.
    routerError_ = failure;
  } else {
    forgetKeyCheck();
    // The fields are emptied only after a successful save, so ticking the switch again starts from
    // a blank address and the default kind.
    url_->clear();
    prefix_ = std::string(Brand::defaultAPIPrefix);
    tenant_->clear();
    const QSignalBlocker blocker(kind_);
    kind_->setCurrentIndex(kind_->findData(text(prefix_)));
  }
  // Read back from the settings instead of assumed: it is false once the hosted router is saved,
  // and still true if a self-hosted one stayed because the save failed.
  onPrem_ = !model_.settings().isHostedRouter();
  // A key of a self-hosted workspace never belongs to the hosted platform.
  if (before && model_.auth() && before->workspace && before->workspace->plan == "self-hosted") {
    // Reached when the sign-in outlived the save, as when the hosted router was already in force
    // and the model saw no change. A sign-in whose plan is not "self-hosted", or which names no
    // workspace, is kept.
    model_.signOut();
  }
  auto* group = qobject_cast<QVBoxLayout*>(routerGroup_->layout());
  setBanner(routerBanner_, group, group->indexOf(insecureRow_), routerError_, "routerError");
  refresh();
  reveal(routerBanner_);
}

}  // namespace qvn::app
