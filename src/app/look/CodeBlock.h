#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>

class QScrollArea;

namespace qvn::app {

class CodeLabel;

// A code box of an answer: the code in monospaced, selectable text that scrolls sideways over a
// faint rounded rectangle. Its lines never wrap, and its height always fits every line, plus the
// scroll bar when the longest line is wider than the box.
class CodeBlock : public QWidget {
 public:
  CodeBlock(const QString& body, QWidget* parent);

  // The label that shows the code.
  QLabel* label() const;
  // Shows this body, extending what is laid out when the body only grew.
  void setBody(const QString& body);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fitHeight();

  CodeLabel* label_;
  QScrollArea* scroll_;
};

}  // namespace qvn::app
