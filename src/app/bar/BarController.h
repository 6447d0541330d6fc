#pragma once

#include "app/bar/BarPanel.h"
#include "app/bar/BarPlacement.h"
#include "app/core/ChatSession.h"
#include "desktop/FocusedField.h"
#include "desktop/FrontApp.h"
#include "desktop/SelectionSource.h"
#include "qvnkit/core/Instant.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace qvn::app {

class AppModel;
class BarController;

// What the command bar reads of the desktop beyond the bridge: its window, the screens, the
// pointer and the clipboard. `qt()` gives the real ones; tests put their own in.
struct BarDesk {
  std::function<std::unique_ptr<BarPanel>(BarController&)> makePanel;
  std::function<std::vector<BarPlacement::Screen>()> screens;
  std::function<std::optional<std::size_t>()> mainScreen;
  std::function<BarPlacement::Point()> mouse;
  // Replaces whatever the clipboard holds by this plain text.
  std::function<void(const QString&)> putOnClipboard;

  // The real panel (hosting what `content` makes, once), QScreen, QCursor and QClipboard.
  static BarDesk qt(std::function<QWidget*(BarController&)> content = {});
};

// The command bar's state and every operation that opens, focuses, steps back, sends from,
// pastes from and hides it. One lives on the main thread for the whole process; its panel is
// made at the first presentation and only hidden afterwards.
class BarController : public QObject {
  Q_OBJECT

 public:
  explicit BarController(AppModel& model, BarDesk desk = BarDesk::qt(), QObject* parent = nullptr);
  ~BarController() override;

  AppModel& model() const { return model_; }
  ChatSession& session() const { return *session_; }
  // None until the bar was first presented.
  BarPanel* panel() const { return panel_.get(); }

  const std::optional<desktop::FrontApp>& frontApp() const { return frontApp_; }
  const std::optional<QString>& context() const { return context_; }
  const std::optional<QString>& contextSource() const { return contextSource_; }
  bool pinned() const { return pinned_; }
  bool showHistory() const { return showHistory_; }
  bool coached() const { return coached_; }
  const std::optional<desktop::FocusedField>& target() const { return target_; }
  Instant shownAt() const { return shownAt_; }

  // Written directly by the bar's view and by the writing assistant's hand-over. A context set
  // here replaces the one a showing is still reading.
  void setFrontApp(std::optional<desktop::FrontApp> app);
  void setContext(std::optional<QString> context, std::optional<QString> source);
  void setPinned(bool pinned);
  void setShowHistory(bool show);
  void setTarget(std::optional<desktop::FocusedField> field);

  // Hides the bar when it shows with the keyboard, otherwise shows it.
  void toggle();
  // Captures the application in front and its selection or the clipboard as context, replaces
  // the draft by `seed` when one is given, and presents the bar. The bar shows first: the
  // context is read on the next turn of the event loop, from where the selection lay at the call.
  void show(const std::optional<QString>& seed = std::nullopt);
  // The same over `front`, the application the person was in, taken while it was still in front
  // (a window of ours holding the keyboard now hides it from the desktop).
  void showOver(const std::optional<desktop::FrontApp>& front,
                const std::optional<QString>& seed = std::nullopt);
  // The context of the last showing is still being read.
  bool capturing() const { return capture_.has_value(); }
  // Makes the panel ahead of its first showing, so the first press costs no more than the next.
  void prepare();
  // Places and shows the panel and announces it; `front` only names the site of the record.
  void present(const std::optional<desktop::FrontApp>& front);
  // Sends the draft with the attached context.
  void send();
  // One step back: stop the answer, close the history, clear the conversation, hide.
  void escape();
  // A new conversation in the same bar.
  void newChat();
  // Delivers the last answer where the person was working.
  void pasteAnswer();
  // Replaces personal data and secrets in the draft by placeholders.
  void redactDraft();
  // Orders the panel out and closes the history list; everything else stays.
  void hide();
  // The panel lost the keyboard to another window.
  void windowDidResignKey();

 signals:
  void frontAppChanged();
  void contextChanged();
  void pinnedChanged();
  void showHistoryChanged();
  void coachedChanged();
  void targetChanged();

 private:
  void place(BarPanel& panel);
  // Reads the context a showing left to read, if any, and takes it when the answer comes (`now`:
  // waits for it); the showing's application and selection source stand, whatever has the focus
  // now. An answer for an earlier showing is dropped.
  void finishCapture(bool now);
  void assignContext(std::optional<QString> context, std::optional<QString> source);
  void finishPaste(const desktop::FrontApp& app, bool delivered);
  void setCoached(bool coached);

  AppModel& model_;
  BarDesk desk_;
  std::unique_ptr<ChatSession> session_;
  std::unique_ptr<BarPanel> panel_;

  std::optional<desktop::FrontApp> frontApp_;
  std::optional<QString> context_;
  std::optional<QString> contextSource_;
  bool pinned_ = false;
  bool showHistory_ = false;
  bool coached_;
  std::optional<desktop::FocusedField> target_;
  Instant shownAt_{};  // the distant past until the first presentation

  // What a showing took where the desktop is asked: written and read there only.
  struct Taken {
    std::optional<desktop::FrontApp> front;
    std::optional<desktop::SelectionSource> selection;
  };
  struct Capture {
    int showing = 0;
    std::shared_ptr<Taken> taken;
    // The text was asked for.
    bool asked = false;
  };
  std::optional<Capture> capture_;
  int showings_ = 0;
};

}  // namespace qvn::app
