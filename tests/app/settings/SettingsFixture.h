#pragma once

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>

#include "app/core/CoreFixture.h"
#include "app/settings/Row.h"
#include "app/settings/SettingsParts.h"
#include "app/settings/SettingsView.h"
#include "support/FakePlatform.h"

namespace qvn::app::test {

// Lets a held answer go when the test says so, and at the latest when the gate goes.
class Gate {
 public:
  ~Gate() { open(); }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

// A settings window over a model on real files in a temporary folder, with the fake platform on
// loopback; the person's input is given through the same signals a click or a choice sends.
class SettingsFixture : public CoreFixture {
 protected:
  // A model of the given settings (stored first, as after an earlier launch).
  AppModel& start(const Settings& settings, std::optional<AuthState> auth = std::nullopt) {
    store_->save(settings);
    if (auth) secrets_->write(SecretStore::Item::auth, *auth);
    view_.reset();
    model_ = makeModel();
    return *model_;
  }

  SettingsView& view(SettingsParts parts = {}) {
    if (!parts.openUrl) parts.openUrl = [this](const QUrl& url) { openedUrls_.push_back(url); };
    if (!parts.spellLanguages) parts.spellLanguages = [this] { return languages_; };
    if (!parts.requestTrust) parts.requestTrust = [this] { ++trustRequests_; };
    view_ = std::make_unique<SettingsView>(*model_, std::move(parts));
    return *view_;
  }

  // From now on every save of the settings fails: a folder stands where the file goes.
  void blockSaves() {
    const auto file = store_->folder() / "settings.json";
    std::filesystem::remove(file);
    std::filesystem::create_directories(file / "blocker");
  }

  std::string settingsFile() const {
    std::ifstream stream(store_->folder() / "settings.json", std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
  }

  // The platform's key check (who the key belongs to) waits until the returned gate opens, then
  // gives `answer`.
  std::shared_ptr<Gate> holdKeyCheck(nlohmann::json answer) {
    auto gate = std::make_shared<Gate>();
    platform_.on("GET", "/api/v1/me",
                 [gate, answer = std::move(answer)](const qvn::test::RecordedRequest&) {
                   gate->wait();
                   return qvn::test::FakeResponse::json(answer);
                 });
    return gate;
  }

  // The platform starts a device sign-in, with the code WXYZ-1234.
  void scriptDeviceStart() {
    platform_.on(
        "POST", "/api/v1/auth/device/code",
        qvn::test::FakeResponse::json(
            {{"device_code", "dev-1"},
             {"user_code", "WXYZ-1234"},
             {"verification_uri_complete", platform_.baseUrl() + "/device?user_code=WXYZ-1234"},
             {"expires_in", 600},
             {"interval", 5}}));
  }

  template <class Widget>
  static Widget* child(const QWidget& parent, const char* name) {
    auto* found = parent.findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << "no " << name;
    return found;
  }

  // A pick from a pop-up, as the person makes it.
  static void choose(QComboBox* box, const QString& entry) {
    const int index = box->findText(entry);
    ASSERT_GE(index, 0) << entry.toStdString();
    box->setCurrentIndex(index);
    emit box->activated(index);
  }

  // Typing into a field, as the person does it.
  static void type(QLineEdit* field, const QString& text) {
    field->setText(text);
    emit field->textEdited(text);
  }

  // Shown to the person: the widget and everything up to `top` are not hidden.
  static bool shown(const QWidget* widget, const QWidget* top) {
    return widget && widget->isVisibleTo(top);
  }

  std::unique_ptr<AppModel> model_;
  std::unique_ptr<SettingsView> view_;
  std::vector<QUrl> openedUrls_;
  QStringList languages_ = {QStringLiteral("en_US"), QStringLiteral("de_DE")};
  int trustRequests_ = 0;
};

}  // namespace qvn::app::test
