#pragma once

#include "app/look/StreamedLabel.h"
#include "app/markdown/InlineMarkdown.h"

#include <QString>

namespace qvn::app {

// Prose of an answer: inline markdown read into wrapping rich text, shown and measured exactly as
// a rich-text label with the same text would be, and kept cheap while the answer streams.
//
// The body's rich text is final up to the last place no later text can change; only what follows
// is read again at each chunk. The lines of the live document that no later text can move (those
// two lines above where the final text ends) are handed to finished documents, so a chunk lays out
// a few lines however long the paragraph is. Text that cannot be read as markdown (an unpaired
// surrogate) is shown as plain text, whole. Links take the palette's link accent, so they read on
// light and dark surfaces alike.
class ProseLabel : public StreamedLabel {
 public:
  explicit ProseLabel(QWidget* parent) : StreamedLabel(parent) {}

  // Shows this body: read only past its final part when it extends the body shown, anew otherwise.
  void showMarkdown(const QString& body);

  int heightForWidth(int width) const override;
  // The column gives every block its width and asks for the height at it; the label's own idea of
  // a natural width (one more layout of the whole text, two for the minimum) is not needed. The
  // hint is the height at the width it has.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  // One more layout of the whole text, asked for only where a bubble fits itself to short text.
  int naturalWidth() const override;

 protected:
  bool wrapsLines() const override { return true; }
  void redrawBody() override { grow(); }
  void restart() override;
  // Finished lines hold only at the width they were laid out at, and only for text read left to
  // right (right-to-left text makes a paragraph's direction and lines depend on all of it).
  bool mayFinish() const override;
  // The colours a style sheet gives are the label's own to draw.
  bool leavesPaintToLabel() const override;
  void prepareToPaint(int width) override;
  void changeEvent(QEvent* event) override;
  // The hint is the height at the width the text has: given another width, the layouts around
  // ask again, or a column keeps the height the text took at its first, narrower width (a long
  // question laid out a word a line), as empty room below the last message.
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Reads the body from where its rich text stopped being final, and puts what changed into the
  // label and the live document.
  void grow();
  // Shows outside text that cannot be read as markdown as it is.
  void showPlain(const QString& text);
  void putRichText(QTextCursor& cursor, const QString& html, bool started, bool last);
  QString linkStyle() const;
  void layOutAt(int width) const;
  // The label's own measure: the text wrapped inside margins and contents margins, rounded up.
  int drawnHeightFor(int width) const;

  // The rich text of the body up to `finalSource_`, and whether it holds a link.
  QString finalHtml_;
  bool finalLinks_ = false;
  bool rightToLeft_ = false;  // whether the final text holds a character read right to left
  BracketTable brackets_;
};

}  // namespace qvn::app
