#pragma once

#include "qvnkit/core/Decision.h"
#include "qvnkit/settings/Message.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QActionGroup;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace qvn::app {

class AppModel;
class ChatSession;
class ConversationComposer;
class ErrorBanner;
class GlassSurface;
class MarkdownText;

// One message of the conversation pane: the person's messages on the right on a tinted bubble,
// answers on the left on glass with their routing status and their decision row; the text of
// both read as markdown.
class TurnRow : public QWidget {
  Q_OBJECT
 public:
  struct State {
    std::string id;
    std::string role;
    std::string content;
    bool routing = false;  // an empty answer while the session streams
    std::optional<std::string> target;
    std::optional<Decision> decision;
    std::optional<bool> rated;
    std::optional<std::string> traceUrl;

    bool operator==(const State&) const = default;
  };

  TurnRow(ChatSession& session, std::function<void(const QString&)> putOnClipboard,
          QWidget* parent = nullptr);

  void update(const State& state);
  const State& state() const { return state_; }

  QWidget* bubble() const { return bubble_; }
  QLabel* routingLabel() const { return routingLabel_; }
  // The message's text, read as markdown (an answer's once its first characters arrived).
  MarkdownText* text() const { return text_; }
  QWidget* decisionRow() const { return decisionRow_; }
  QToolButton* thumbUp() const { return thumbUp_; }
  QToolButton* thumbDown() const { return thumbDown_; }
  QToolButton* copyButton() const { return copy_; }
  bool leadingSpacer() const { return leading_; }
  bool trailingSpacer() const { return trailing_; }

 private:
  void build(const std::string& role);
  void rebuildDecision();

  ChatSession& session_;
  std::function<void(const QString&)> putOnClipboard_;
  State state_;
  bool built_ = false;
  bool leading_ = false;
  bool trailing_ = false;
  QWidget* bubble_ = nullptr;
  QVBoxLayout* content_ = nullptr;
  QWidget* routing_ = nullptr;
  QLabel* routingLabel_ = nullptr;
  MarkdownText* text_ = nullptr;
  QWidget* decisionRow_ = nullptr;
  QToolButton* thumbUp_ = nullptr;
  QToolButton* thumbDown_ = nullptr;
  QToolButton* copy_ = nullptr;
};

// The detail view of a conversation: the transcript of the window's chat session, its error
// banner, what the router remembered, and the composer; a header row with the preference menu
// and "New". Draws everything from the session and the model; refreshes are coalesced to one per
// turn of the event loop, and a streamed chunk touches only the newest answer.
class ConversationView : public QWidget {
  Q_OBJECT
 public:
  static constexpr std::size_t batchSize = 24;

  ConversationView(AppModel& model, ChatSession& session,
                   std::function<void(const QString&)> putOnClipboard, QWidget* parent = nullptr);

  // The window title for the conversation.
  QString title() const;

  // Applies what changed at once instead of at the next turn of the event loop.
  void refreshNow();

  QScrollArea* scrollArea() const { return scroll_; }
  GlassSurface* emptyState() const { return empty_; }
  QLabel* signInHint() const { return signInHint_; }
  const std::vector<TurnRow*>& rows() const { return rows_; }
  ErrorBanner* errorBanner() const { return banner_; }
  QWidget* rememberedLine() const { return remembered_; }
  QLabel* rememberedText() const { return rememberedText_; }
  QPushButton* preferButton() const { return prefer_; }
  QPushButton* newButton() const { return new_; }
  ConversationComposer* composer() const { return composer_; }
  // How many refreshes ran; a test reads it to see that signals were coalesced.
  int refreshCount() const { return refreshCount_; }
  // Moves on whenever the transcript is replaced as a whole; rows of an older one stop building.
  std::uint64_t buildGeneration() const { return buildGeneration_; }

 signals:
  void titleChanged(const QString& title);

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  void scheduleRefresh();
  void refreshRows();
  void buildMore(std::uint64_t generation);
  TurnRow::State stateOf(const Message& message) const;
  void refreshBanner();
  void refreshRemembered();
  void refreshPreferMenu();
  void refreshHeader();

  AppModel& model_;
  ChatSession& session_;
  std::function<void(const QString&)> putOnClipboard_;

  QLabel* titleLabel_ = nullptr;
  QPushButton* prefer_ = nullptr;
  QActionGroup* preferGroup_ = nullptr;
  QPushButton* new_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* content_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  GlassSurface* empty_ = nullptr;
  QLabel* signInHint_ = nullptr;
  std::vector<TurnRow*> rows_;
  QWidget* bannerSlot_ = nullptr;
  ErrorBanner* banner_ = nullptr;
  QWidget* remembered_ = nullptr;
  QLabel* rememberedText_ = nullptr;
  ConversationComposer* composer_ = nullptr;

  bool pending_ = false;
  int refreshCount_ = 0;
  std::uint64_t buildGeneration_ = 0;
  bool building_ = false;
  QString title_;
  std::string lastId_;
  std::size_t lastSize_ = 0;
  bool following_ = false;
};

}  // namespace qvn::app
