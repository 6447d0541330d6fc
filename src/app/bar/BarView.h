#pragma once

#include "app/bar/BarViewRules.h"

#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace qvn::app {

class BarController;
class BarViewComposer;
class BarViewFooter;
class BarViewHeader;
class BarViewHistory;
class BarViewStarters;
class BarViewTranscript;
class BarViewVerdict;
class ErrorBanner;
class GlassSurface;

// What the application gives the bar's view from outside the command bar.
struct BarViewOptions {
  // The product mark for the header, made with the header as its parent; an empty space of the
  // mark's size when not given.
  std::function<QWidget*(QWidget* parent)> mark;
  // Replaces the clipboard's content by this text (Copy); the desktop's clipboard when not given.
  std::function<void(const QString&)> putOnClipboard;
};

// The command bar's content: one column on a glass card, rebuilt from the controller, its chat
// session and the application model whenever they change. It keeps the panel exactly as tall as
// the card (at most 760 points, the top-left corner kept), applies the theme chosen in the
// settings, and gives the request field the keyboard at every presentation.
class BarView : public QWidget {
  Q_OBJECT

 public:
  explicit BarView(BarController& bar, BarViewOptions options = {}, QWidget* parent = nullptr);
  ~BarView() override;

  // Reads everything again and fits the panel.
  void refresh();

  // The height of card and margin as laid out now.
  double measuredHeight() const;
  BarViewRules::Sections sections() const { return sections_; }
  BarViewRules::Theme theme() const { return theme_; }

  BarViewHeader* header() const { return header_; }
  BarViewComposer* composer() const { return composer_; }
  BarViewHistory* history() const { return history_; }
  BarViewVerdict* verdict() const { return verdict_; }
  ErrorBanner* errorBanner() const { return banner_; }
  BarViewStarters* starters() const { return starters_; }
  BarViewTranscript* transcript() const { return transcript_; }
  BarViewFooter* footer() const { return footer_; }
  GlassSurface* card() const { return card_; }

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void applyTheme();
  void rebuildBanner();
  void fitPanel();
  // The conversation changed: a streamed chunk waits for the next frame, anything else is shown
  // at once.
  void conversationChanged();
  void showFrame();
  // The draft changed: a keystroke that leaves the sections as they are updates the composer
  // and, once typing pauses, the verdict; anything else is shown at once.
  void draftChanged();
  void verdictChanged();

  BarController& bar_;
  BarViewOptions options_;
  GlassSurface* card_ = nullptr;
  QWidget* column_ = nullptr;
  BarViewHeader* header_ = nullptr;
  BarViewComposer* composer_ = nullptr;
  BarViewHistory* history_ = nullptr;
  BarViewVerdict* verdict_ = nullptr;
  QWidget* bannerSlot_ = nullptr;
  ErrorBanner* banner_ = nullptr;
  BarViewStarters* starters_ = nullptr;
  BarViewTranscript* transcript_ = nullptr;
  BarViewFooter* footer_ = nullptr;
  BarViewRules::Sections sections_;
  BarViewRules::Theme theme_ = BarViewRules::Theme::system;
  bool themeApplied_ = false;
  bool refreshing_ = false;
  // Streamed chunks are drawn at most once per frame.
  QTimer frame_;
  QElapsedTimer sinceFrame_;
};

}  // namespace qvn::app
