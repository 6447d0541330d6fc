#pragma once

#include "app/look/StreamedLabel.h"

#include <QString>

#include <limits>

namespace qvn::app {

// Code of an answer: plain text that keeps its lines as they are, at their natural width, shown
// and measured exactly as a plain-text label with the same text would be, and kept cheap while the
// answer streams.
//
// A line is final once a line break follows it; final lines are handed to finished documents. A
// line too long to lay out again at every chunk is cut into pieces of about a thousand characters
// laid side by side, so a chunk lays out only the line's last piece however long the line has
// grown. A cut is made only where both sides lay out alone exactly as in the whole line: no mark,
// joiner or surrogate pair split from its character, the line so far left to right with nothing
// that reads right to left or sets a direction, and no tab after the cut. A line whose pieces a
// later tab or line separator would misalign is laid out whole from then on.
class CodeLabel : public StreamedLabel {
 public:
  explicit CodeLabel(QWidget* parent) : StreamedLabel(parent) {}

  // Shows this body: laid out only past its final lines when it extends the body shown.
  void showCode(const QString& body);

  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  int naturalWidth() const override;

 protected:
  bool wrapsLines() const override { return false; }
  void redrawBody() override;
  void restart() override;

 private:
  // What has been read of the code for places to cut its last line.
  static constexpr qsizetype kNowhere = std::numeric_limits<qsizetype>::max();
  struct CodeScan {
    qsizetype at = 0;           // read up to here
    qsizetype line = 0;         // where the last line begins
    qsizetype left = -1;        // its first left-to-right letter
    qsizetype stop = kNowhere;  // its first character that reads right to left or sets a direction
    qsizetype lastTab = -1;     // its last tab
  };
  // The end of the code's last line stays in the live document, so that what comes next may
  // still join the characters before it.
  static constexpr qsizetype kKeepLive = 32;

  // The label's own measure of code: every line at its natural width, inside the margins.
  QSize codeSize() const;
  void scanCode(qsizetype* rejoined);
  void rewindScan(qsizetype kept);
  bool cuttableAt(qsizetype at) const;
  void cutLongLine(bool& fresh);
  void addPiece(qsizetype begin, qsizetype end, bool continues);

  // The line break that ends the line of pieces, once read.
  qsizetype rowEnd_ = -1;
  CodeScan scan_;
  qsizetype uncut_ = -1;  // the start of a line laid out whole
};

}  // namespace qvn::app
