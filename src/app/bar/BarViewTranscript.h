#pragma once

#include "qvnkit/core/Decision.h"

#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace qvn::app {

class BarController;
class BarViewEntry;

// One message of the transcript: a request in a muted style, or an answer with its reasoning,
// its text or progress line, and its decision row.
class BarViewEntry : public QWidget {
  Q_OBJECT

 public:
  struct State {
    std::string id;
    std::string role;
    std::string content;
    bool hasDecision = false;
    // For answers only.
    std::string thinking;  // empty unless this is the latest answer
    bool progress = false;
    std::optional<std::string> target;
    std::optional<bool> rated;
    std::optional<std::string> traceUrl;

    bool operator==(const State&) const = default;
  };

  BarViewEntry(BarController& bar, QWidget* parent = nullptr);

  // Returns whether parts were made, which stay hidden until revealed.
  bool update(const State& state, const std::optional<Decision>& decision);

  const std::string& id() const { return state_.id; }
  const State& state() const { return state_; }
  bool isAnswer() const { return state_.role != "user"; }
  // Parts, none where absent.
  QToolButton* reasoningToggle() const { return reasoningToggle_; }
  QWidget* reasoningText() const { return reasoningText_; }
  QWidget* progressLine() const { return progress_; }
  QWidget* body() const { return body_; }
  QWidget* decisionRow() const { return decisionRow_; }
  QToolButton* thumbUp() const { return thumbUp_; }
  QToolButton* thumbDown() const { return thumbDown_; }

 signals:
  // The person opened or closed a part: the height changed without any state changing.
  void heightChanged();

 private:
  BarController& bar_;
  QVBoxLayout* column_ = nullptr;
  State state_;
  bool built_ = false;
  QWidget* reasoning_ = nullptr;
  QToolButton* reasoningToggle_ = nullptr;
  QWidget* reasoningText_ = nullptr;
  QWidget* progress_ = nullptr;
  QWidget* body_ = nullptr;
  QWidget* decisionRow_ = nullptr;
  QToolButton* thumbUp_ = nullptr;
  QToolButton* thumbDown_ = nullptr;
};

// The bar's conversation as it streams: the requests, each answer as markdown with its reasoning,
// a progress line while the router is choosing, the decision chips with the feedback pair, and
// under the scroll area the actions on the latest answer. The area grows with its content up to
// 420 points and follows the newest text.
class BarViewTranscript : public QWidget {
  Q_OBJECT

 public:
  BarViewTranscript(BarController& bar, std::function<void(const QString&)> putOnClipboard,
                    QWidget* parent = nullptr);

  void refresh();
  // Whether everything since the last refresh is the latest answer growing (more text, more
  // reasoning), which is all a streamed chunk does.
  bool onlyLatestGrew() const;
  // Brings the latest answer up to date alone: the earlier entries and the actions stay as they
  // are, and the area's height is set again only when it changes.
  void refreshLatest();

  QScrollArea* scrollArea() const { return scroll_; }
  // The measured height of the scrolling content.
  double contentHeight() const { return contentHeight_; }
  const std::vector<BarViewEntry*>& entries() const { return entries_; }
  QWidget* actionsRow() const { return actions_; }
  QPushButton* copyButton() const { return copy_; }
  QPushButton* pasteButton() const { return paste_; }

 signals:
  // The area took a new height on its own, not from a refresh.
  void heightChanged();

 private:
  void refreshEntries();
  void refreshActions();
  // The entry's state for the message at this place of the session's list.
  BarViewEntry::State stateFor(std::size_t index) const;
  // Measures the column again; `added`, when given, holds the widgets that may have gained
  // children.
  void fitHeight(QWidget* added);
  void followIfNew();
  void follow(const std::string& answerId);
  // Entries were dropped (the bar was reset, the conversation replaced): hands the freed memory
  // back once they are deleted.
  void releaseMemorySoon();

  BarController& bar_;
  std::function<void(const QString&)> putOnClipboard_;
  QScrollArea* scroll_ = nullptr;
  QWidget* content_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  std::vector<BarViewEntry*> entries_;
  double contentHeight_ = 0;
  int contentWidth_ = 0;  // the width the column was last laid out at
  // The last message as last shown, to tell when new text arrived.
  std::string lastId_;
  std::size_t lastSize_ = 0;
  bool lastDecided_ = false;
  bool seen_ = false;
  bool trimPending_ = false;

  QWidget* actions_ = nullptr;
  QPushButton* copy_ = nullptr;
  QPushButton* paste_ = nullptr;
  QVariantList actionsKey_;
};

}  // namespace qvn::app
