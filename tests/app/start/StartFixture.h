/*
 * Builds an AppDelegate whose surroundings a test controls, and gives short questions to ask about
 * the result. A test first adjusts the members, then calls launch(), or make() if it wants the
 * delegate built but not started; parts() turns the members into what the delegate is given. From
 * then on the delegate calls back into the fixture, which records opened URLs, commands and hotkey
 * posts. The helpers that ask about windows or activity use the delegate, so they need make() to
 * have run.
 */
#pragma once

#include <QLabel>
#include <QMainWindow>

#include <memory>
#include <string>
#include <vector>

#include "app/bar/BarFixture.h"
#include "app/start/AppDelegate.h"
#include "desktop/fake/FakeKeyGrabber.h"

namespace qvn::app::test {

// A delegate over the scripted desktop: real files in a temporary folder, the fake platform on
// loopback, a key grabber that logs, the command bar on a stand-in window, and small labelled
// pages standing in for the welcome and settings views. Updates stay off.
class StartFixture : public BarFixture {
 protected:
  StartFixture() {
    environment_ = {{"QVN_MAC_UPDATE_URL", "off"}};
    // Each post adds one entry to commands_, in order of arrival; a post that holds no command is
    // recorded as "?" rather than dropped.
    notifications_.observe(QString::fromLatin1(qvnCommand), &observer_,
                           [this](const QVariant& object) {
                             commands_.push_back(commandOf(object).value_or("?").toStdString());
                           });
    notifications_.observe(
        QString::fromLatin1(qvnHotkeyChanged), &observer_,
        [this](const QVariant& object) { hotkeyPosts_.push_back(hotkeyFellBack(object)); });
  }

  // The delegate holds pointers to the fixture's clock and centers and callbacks that capture the
  // fixture, so it must go before any of them.
  ~StartFixture() override { delegate_.reset(); }

  // Environment and arguments are handed over as they are at this moment, so they must be set
  // before make(). Values read inside the callbacks, such as hostName_ and trayAvailable_, may
  // change later and are seen at the next call.
  AppDelegate::Parts parts() {
    AppDelegate::Parts parts;
    parts.environment = environment_;
    parts.arguments = arguments_;
    parts.store = store_;
    parts.secrets = secrets_;
    parts.modelServices.clock = &clock_;
    parts.modelServices.island = &island_;
    parts.modelServices.notifications = &notifications_;
    parts.modelServices.openUrl = [this](const std::string& url) { opened_.push_back(url); };
    parts.modelServices.hostName = [this] { return hostName_; };
    parts.updateServices.clock = &clock_;
    parts.updateServices.island = &island_;
    // Ownership goes to the caller, while grabber_ keeps a plain pointer for the test to look at.
    // It is null until the delegate asks for a grabber and may be used only as long as that
    // grabber lives.
    parts.makeGrabber = [this] {
      auto grabber = std::make_unique<desktop::fake::FakeKeyGrabber>();
      grabber->taken = taken_;
      grabber->heldBy = holder_;
      grabber_ = grabber.get();
      return std::unique_ptr<desktop::KeyGrabber>(std::move(grabber));
    };
    parts.barDesk = [this] { return desk(); };
    // The callback is kept instead of called, so a test decides when the welcome page is finished
    // by calling welcomeDone_.
    parts.welcomeContent = [this](AppDelegate&, std::function<void()> done) {
      welcomeDone_ = std::move(done);
      return new QLabel(QStringLiteral("welcome page"));
    };
    parts.settingsContent = [](AppDelegate&) {
      return new QLabel(QStringLiteral("settings page"));
    };
    parts.trayAvailable = [this] { return trayAvailable_; };
    return parts;
  }

  // A delegate over settings written beforehand, signed in with activity logging unless told
  // otherwise; not launched.
  AppDelegate& make(Settings settings, bool signedIn = true) {
    // Logging is switched on here whatever the caller's settings say; signedIn decides only
    // whether credentials are stored.
    settings.logActivity = true;
    // Settings and credentials have to be in the stores before the delegate is built, so that it
    // meets them as it would at a real start.
    store_->save(settings);
    if (signedIn) secrets_->write(SecretStore::Item::auth, sampleAuth());
    delegate_ = std::make_unique<AppDelegate>(bridge_, parts());
    return *delegate_;
  }

  Settings onboarded(bool value = true) {
    Settings settings = platformSettings();
    settings.onboarded = value;
    return settings;
  }

  AppDelegate& launch(Settings settings, bool signedIn = true) {
    make(std::move(settings), signedIn);
    delegate_->applicationDidFinishLaunching();
    drainEvents();
    return *delegate_;
  }

  // A window that was never opened is null, which counts as not shown.
  bool mainShown() const { return delegate_->mainWindow() && delegate_->mainWindow()->isVisible(); }
  bool welcomeShown() const {
    return delegate_->welcomeWindow() && delegate_->welcomeWindow()->isVisible();
  }
  bool settingsShown() const {
    return delegate_->settingsWindow() && delegate_->settingsWindow()->isVisible();
  }
  bool barShown() const { return panel_ && panel_->isShown(); }

  // The kinds of the queued activity events, oldest first.
  std::vector<std::string> activityKinds() const {
    std::vector<std::string> kinds;
    for (const auto& event : delegate_->model().activity().queued()) {
      kinds.push_back(event.value("kind", ""));
    }
    return kinds;
  }

  void closeWindows() {
    // The cast gives the three pointers one common type, which a braced list in a loop needs.
    for (QWidget* window : {static_cast<QWidget*>(delegate_->mainWindow()),
                            delegate_->welcomeWindow(), delegate_->settingsWindow()}) {
      if (window) window->close();
    }
    drainEvents();
  }

  Environment environment_;
  QStringList arguments_{QStringLiteral("quorvane")};
  // Given to the grabber when it is created, as is holder_; a later change reaches only a grabber
  // made after it.
  std::set<std::pair<std::uint32_t, std::uint16_t>> taken_;
  desktop::fake::FakeKeyGrabber* grabber_ = nullptr;
  desktop::HotkeyHolder holder_ = desktop::HotkeyHolder::keyGrab;
  std::function<void()> welcomeDone_;
  bool trayAvailable_ = true;
  QObject observer_;
  std::vector<std::string> commands_;
  std::vector<bool> hotkeyPosts_;
  std::unique_ptr<AppDelegate> delegate_;
};

}  // namespace qvn::app::test
