#pragma once

#include <QLabel>
#include <QString>
#include <QTextDocument>

#include <array>
#include <memory>
#include <utility>
#include <vector>

namespace qvn::app {

// A label whose text grows at its end while an answer streams, and whose cost per added chunk
// stays the same however long the text already is.
//
// The label's own text is always the whole text, so it reads, selects and is announced as a plain
// label would. What is drawn comes from pieces instead: finished documents, whose lines no later
// text can move, drawn one under the other (or side by side, for the pieces of one long line),
// then one live document holding the end that later text may still change. A chunk lays out only
// the live document's changed lines, and a paint draws only the pieces in the exposed area.
//
// Where the pieces could not stand for the label (no live document yet, right-to-left direction,
// another wrapping than its kind expects, a selection, the keyboard's focus, or anything the kind
// declines), the label paints itself as any label does. Measures are remembered until the text or
// the look changes, because layouts ask for them many times per pass.
class StreamedLabel : public QLabel {
 public:
  // The width the text takes unwrapped: its longest line, inside the margins.
  virtual int naturalWidth() const = 0;

 protected:
  explicit StreamedLabel(QWidget* parent) : QLabel(parent) {}

  // A piece of the text laid out once and kept.
  struct Finished {
    std::unique_ptr<QTextDocument> document;
    qreal height = 0;
    qreal width = 0;         // of its longest line; for a piece of a long line, its advance
    qreal x = 0;             // where a piece of a long line begins
    bool continues = false;  // the next piece goes on the same line, to the right
  };

  // A finished document holds about a thousand characters or more; a smaller live one is not cut.
  static constexpr qsizetype kFinishAt = 1000;

  // Whether the text wraps at the label's width (prose) or keeps its lines as they are (code).
  virtual bool wrapsLines() const = 0;
  // Reads and lays out the whole body again, after what was drawn of it was dropped.
  virtual void redrawBody() = 0;
  // Drops what was read and drawn of the body; the next read starts from its beginning.
  virtual void restart();
  // Whether the live document's settled lines may be handed to a finished document now.
  virtual bool mayFinish() const { return true; }
  // Whether this paint is the label's own to draw, beyond what every kind leaves to it.
  virtual bool leavesPaintToLabel() const { return false; }
  // Called before the pieces are drawn at this width of text.
  virtual void prepareToPaint(int /*width*/) {}

  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

  // Forgets the measures remembered.
  void forget() { heights_.fill({-1, -1}); }
  // How much of the old body the new one keeps: the whole of it when the text only grew.
  qsizetype keptOf(const QString& body) const;
  // A document set up as the label sets up its own: its font, no margin of its own (the label
  // keeps its margins), its alignment and wrapping.
  std::unique_ptr<QTextDocument> newDocument(qreal width) const;
  // Hands the live document's lines that no later text can move to a finished document.
  void finish();
  // Whether the pieces can stand for the label's own drawing.
  bool drawable() const;

  QString body_;
  bool hasBody_ = false;
  // What of the body is read: the live document is final up to `finalSource_` in the body.
  bool growing_ = false;
  qsizetype finalSource_ = 0;
  // How it is drawn: finished documents, then the live one, whose text up to `liveFinal_` is final.
  std::vector<Finished> finished_;
  qreal finishedHeight_ = 0;
  qreal finishedWidth_ = -1;
  std::unique_ptr<QTextDocument> live_;
  int liveFinal_ = 0;
  qsizetype liveStart_ = 0;  // where in the body the live document begins
  // The pieces of the last line already laid out end `lead_` to the left of the live document's
  // first line (0 when the live document begins a line).
  qreal lead_ = 0;

  // The last heights asked for, by width.
  mutable std::array<std::pair<int, int>, 4> heights_{{{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}}};
  mutable std::size_t next_ = 0;
};

}  // namespace qvn::app
