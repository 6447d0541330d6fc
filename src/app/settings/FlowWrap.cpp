/*
 * Turns a list of item texts into child views, made by the caller's function, and hands them to a
 * FlowLayout. The static calculation uses the same spacing and margins as the live widget.
 */
#include "app/settings/FlowWrap.h"

namespace qvn::app {

namespace {

constexpr FlowLayout::Spacing spacing{FlowWrap::trailingGap, FlowWrap::gapBelow,
                                      FlowWrap::minimumHeight};
// The gaps after the last item of a line and below the last line.
constexpr QMargins margins(0, 0, FlowWrap::trailingGap, FlowWrap::gapBelow);

}  // namespace

FlowWrap::Placement FlowWrap::place(const std::vector<QSize>& sizes, int width) {
  return FlowLayout::place(sizes, width, spacing, margins);
}

FlowWrap::FlowWrap(const QStringList& items, std::function<QWidget*(const QString& item)> content,
                   QWidget* parent)
    : QWidget(parent), items_(items) {
  auto* layout = new FlowLayout(this, spacing);
  layout->setContentsMargins(margins);
  for (const QString& item : items_) {
    // A null view is skipped, so items() can list more entries than the layout holds.
    if (QWidget* view = content(item)) layout->addWidget(view);
  }
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // The height depends on how many lines the width allows.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

}  // namespace qvn::app
