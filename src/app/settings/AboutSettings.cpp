/*
 * Builds a settings page once and then redraws it from outside state: the constructor makes the
 * controls and ends in refresh(), which reads the update centre, the model and the copied flag and
 * writes what they say into the widgets. Signals from the update centre and the model lead back to
 * refresh(), and so do the switch and the copy button after their own work. The page keeps no copy
 * of a setting or an update phase, so a change made elsewhere shows here too. The update centre
 * may be null, and both functions test for that before they touch its widgets.
 */
#include "app/settings/AboutSettings.h"

#include "app/core/AppModel.h"
#include "app/look/Colors.h"
#include "app/look/GlassButton.h"
#include "app/settings/SettingsLook.h"
#include "app/update/UpdateCenter.h"
#include "qvnkit/core/Brand.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QPointer>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

namespace qvn::app {
namespace {

// The length is passed along because a string_view need not end in a zero byte.
QString text(std::string_view value) {
  return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

}  // namespace

AboutSettings::AboutSettings(AppModel& model, UpdateCenter* updates,
                             std::function<void(const QUrl&)> openUrl, QWidget* parent)
    : SettingsPage(parent), model_(model), updates_(updates) {
  const Section section = addSection(QStringLiteral("Updates"));
  const QString version = QStringLiteral("Version ") + QString::fromStdString(Brand::version());

  // Without an update centre the widgets made in this branch stay null. refresh() makes the same
  // test before it uses them, so a widget added here must be updated inside that branch too.
  if (updates_) {
    auto* control = new QWidget;
    auto* controlRow = new QHBoxLayout(control);
    controlRow->setContentsMargins(0, 0, 0, 0);
    spinner_ = new QProgressBar(control);
    spinner_->setObjectName(QStringLiteral("update-spinner"));
    // A range from 0 to 0 turns a QProgressBar into a busy indicator that has no value to show.
    spinner_->setRange(0, 0);
    spinner_->setTextVisible(false);
    spinner_->setFixedSize(48, 10);
    controlRow->addWidget(spinner_);
    action_ = new QPushButton(control);
    action_->setObjectName(QStringLiteral("update-action"));
    controlRow->addWidget(action_);
    versionRow_ = new Row(version, QString(), false, control);
    versionRow_->setObjectName(QStringLiteral("versionRow"));
    section.layout->addWidget(versionRow_);
    connect(action_, &QPushButton::clicked, this, [this] { updates_->act(); });

    progress_ = new QProgressBar(section.box);
    progress_->setObjectName(QStringLiteral("update-progress"));
    // Progress arrives as a fraction from 0 to 1, while the bar counts whole steps; a thousand of
    // them move it by a tenth of a percent.
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    section.layout->addWidget(progress_);

    line_ = SettingsLook::plainLabel(QString(), section.box);
    line_->setObjectName(QStringLiteral("update-line"));
    line_->setFont(SettingsLook::caption());
    line_->setWordWrap(true);
    section.layout->addWidget(line_);

    // One loop can connect these because the signals share one signature; a signal with other
    // parameters would need its own connect.
    for (auto signal : {&UpdateCenter::phaseChanged, &UpdateCenter::updateChanged,
                        &UpdateCenter::progressChanged, &UpdateCenter::checkedAtChanged}) {
      connect(updates_, signal, this, &AboutSettings::refresh);
    }
  }

  autoUpdateSwitch_ = new QCheckBox;
  autoUpdateSwitch_->setObjectName(QStringLiteral("autoUpdate"));
  autoUpdate_ = new Row(QStringLiteral("Check for updates automatically"),
                        QStringLiteral("At launch and once a day the app asks the downloads page "
                                       "for a newer build; it never installs one without a click."),
                        false, autoUpdateSwitch_);
  autoUpdate_->setObjectName(QStringLiteral("autoUpdateRow"));
  section.layout->addWidget(autoUpdate_);
  // clicked comes from a press and not from setChecked, so refresh() can set the box without
  // saving again. The refresh after the save puts the switch back to the stored value if the save
  // did not go in.
  connect(autoUpdateSwitch_, &QCheckBox::clicked, this, [this](bool on) {
    Settings copy = model_.settings();
    copy.autoUpdate = on;
    (void)model_.save(copy);
    refresh();
  });

  const Section about = addSection(QString());
  auto* identity = new QHBoxLayout;
  identity->setSpacing(14);
  auto* icon = new QLabel(about.box);
  icon->setObjectName(QStringLiteral("appIcon"));
  icon->setFixedSize(56, 56);
  const QIcon appIcon = QApplication::windowIcon();
  if (!appIcon.isNull()) icon->setPixmap(appIcon.pixmap(56, 56));
  // Hidden, the fixed-size label takes no room in the row, so the names move to the left edge when
  // the application has no icon.
  icon->setVisible(!appIcon.isNull());
  identity->addWidget(icon, 0, Qt::AlignVCenter);
  auto* names = new QVBoxLayout;
  names->setSpacing(2);
  QLabel* appName = SettingsLook::plainLabel(text(Brand::appName), about.box);
  appName->setFont(SettingsLook::headline());
  names->addWidget(appName);
  names->addWidget(SettingsLook::captionLabel(version, about.box));
  names->addWidget(SettingsLook::captionLabel(
      QStringLiteral("The routed command bar, native on Linux."), about.box));
  identity->addLayout(names, 1);
  about.layout->addLayout(identity);

  auto* links = new QHBoxLayout;
  links->addWidget(SettingsLook::linkLabel(QStringLiteral("Product page"),
                                           QUrl(text(Brand::productPage)), openUrl, about.box));
  links->addWidget(SettingsLook::linkLabel(QStringLiteral("Documentation"),
                                           QUrl(text(Brand::docsPage)), openUrl, about.box));
  links->addStretch(1);
  copy_ = new QPushButton(about.box);
  copy_->setObjectName(QStringLiteral("copyDiagnostics"));
  glassButton(copy_, false);
  links->addWidget(copy_);
  about.layout->addLayout(links);
  connect(copy_, &QPushButton::clicked, this, &AboutSettings::copyDiagnostics);

  for (auto signal : {&AppModel::settingsChanged, &AppModel::managedKeysChanged}) {
    connect(&model_, signal, this, &AboutSettings::refresh);
  }
  // This comes last because refresh() uses the switch and the copy button without a null test; it
  // also gives the button its first text.
  refresh();
}

void AboutSettings::copyDiagnostics() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  clipboard->setText(QString::fromStdString(model_.diagnostics()));
  // The flag is set before the refresh, which picks the button's text from it. With presses at 0
  // and 1.5 seconds, the first timer clears the label at 2 seconds, half a second after the second
  // press.
  copied_ = true;
  refresh();
  // Each press waits on its own; the first to end clears the label.
  model_.clock().schedule(copiedFor, this, [this] {
    copied_ = false;
    refresh();
  });
}

void AboutSettings::refresh() {
  if (updates_) {
    const UpdatePhase phase = updates_->phase();
    // Said as it is: a copy the person can write but that is no unpacked folder of ours (a build
    // folder) was neither installed by an administrator nor sits where they cannot write.
    if (updates_->inPlace()) {
      versionRow_->setDetail(
          QStringLiteral("An update installs in a few seconds and opens the app again."));
    } else if (updates_->writableFolder()) {
      versionRow_->setDetail(
          QStringLiteral("This copy runs outside an installed folder (from a build, for "
                         "instance), so an update does not replace it: it downloads the package "
                         "for you to install."));
    } else {
      versionRow_->setDetail(
          QStringLiteral("This copy was installed by an administrator or sits in a folder you "
                         "cannot write: an update downloads the package for you to install over "
                         "it."));
    }
    const QString action = QString::fromStdString(updates_->action());
    // An empty action means there is nothing to press for now, so the spinner takes the button's
    // place; one of the two is shown, not both.
    spinner_->setVisible(action.isEmpty());
    action_->setVisible(!action.isEmpty());
    action_->setText(action);
    // With checks off for this run a press would do nothing, so the button offers nothing.
    action_->setEnabled(!updates_->checksOff());
    glassButton(action_, phase == UpdatePhase::available || phase == UpdatePhase::ready);

    progress_->setVisible(phase == UpdatePhase::downloading);
    const double fraction = updates_->progress();
    // std::clamp lets NaN through, and rounding NaN to an integer gives no defined value, so a
    // fraction that is not finite counts as 0. A fraction of 0.437 sets the bar to 437, and 1.7 is
    // held at 1000.
    const double clamped = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    progress_->setValue(static_cast<int>(std::lround(clamped * 1000.0)));

    line_->setText(QString::fromStdString(updates_->line()));
    SettingsLook::setTextColor(line_, phase == UpdatePhase::failed
                                          ? Colors::brandWarning(palette())
                                          : Colors::secondaryText(palette()));
  }
  autoUpdate_->setManaged(isManaged(model_.managedKeys(), "autoUpdate"));
  {
    // The braces end the blocker's life right after the change, so the box sends its signals again
    // for the next press.
    const QSignalBlocker blocker(autoUpdateSwitch_);
    autoUpdateSwitch_->setChecked(model_.settings().autoUpdate);
  }
  copy_->setText(copied_ ? QStringLiteral("Copied") : QStringLiteral("Copy diagnostics"));
}

}  // namespace qvn::app
