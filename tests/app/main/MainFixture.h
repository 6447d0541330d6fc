#pragma once

#include "app/core/ChatSession.h"
#include "app/core/CoreFixture.h"
#include "app/main/MainWindow.h"

#include <QApplication>
#include <QKeyEvent>

#include <memory>
#include <string>
#include <vector>

// Texts in failure messages as text.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace qvn::app::test {

// A key pressed and released on the widget, as the keyboard would deliver it.
inline void pressKey(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers);
  QCoreApplication::sendEvent(widget, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers);
  QCoreApplication::sendEvent(widget, &release);
}

// The main window's content over a model on real files, against the fake platform's demo
// workspace on loopback, on the offscreen platform.
class MainFixture : public CoreFixture {
 protected:
  MainFixture() { platform_.serveDemoWorkspace(); }

  ~MainFixture() override {
    window_.reset();
    settleBackground();
  }

  // Signed in unless told otherwise; the window is built but not shown (nothing loads yet).
  void start(bool signedIn = true, Settings settings = {}) {
    if (settings.platformUrl == Settings{}.platformUrl) settings = platformSettings();
    model_ = signedIn ? makeSignedInModel(settings) : (store_->save(settings), makeModel());
    MainWindowOptions options;
    options.putOnClipboard = [this](const QString& text) { clipboard_.push_back(text); };
    options.openUrl = [this](const QUrl& url) { openedUrls_.push_back(url.toString()); };
    window_ = std::make_unique<MainWindow>(*model_, options);
    window_->resize(1080, 700);
  }

  // Shows the window and waits for the workspace data the first showing asks for.
  void showAndLoad() {
    window_->show();
    ASSERT_TRUE(waitUntil([this] { return !model_->conversations().empty(); }));
    settleBackground();
  }

  // The command words the application posted, in order.
  std::vector<QString> postedCommands() {
    std::vector<QString> words;
    for (const auto& [name, object] : posted_) {
      if (name == QLatin1String(qvnCommand)) words.push_back(object.toString());
    }
    return words;
  }

  void recordPosts() {
    QObject::connect(&notifications_, &NotificationCenter::posted,
                     [this](const QString& name, const QVariant& object) {
                       posted_.emplace_back(name, object);
                     });
  }

  std::unique_ptr<AppModel> model_;
  std::unique_ptr<MainWindow> window_;
  std::vector<QString> clipboard_;
  std::vector<QString> openedUrls_;
  std::vector<std::pair<QString, QVariant>> posted_;
};

}  // namespace qvn::app::test
