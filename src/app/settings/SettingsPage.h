#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qvn::app {

// One tab of the settings window: sections one under the other, each a titled group with an
// optional footer under it. The page scrolls when the screen is shorter than its content, and
// otherwise asks for exactly the content's height, so the window can follow the shown tab.
class SettingsPage : public QScrollArea {
  Q_OBJECT
 public:
  struct Section {
    QGroupBox* box = nullptr;
    QVBoxLayout* layout = nullptr;
    QLabel* footer = nullptr;  // none unless asked for
  };

  explicit SettingsPage(QWidget* parent = nullptr);

  // Appends a section under the last one; the footer, when given, is a caption under the group.
  Section addSection(const QString& header, const QString& footer = {}, bool richFooter = false);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  // Scrolls the page so that `widget`, a message a press has just put on it, is in view once the
  // layouts have placed it; a page taller than the window would otherwise show it out of sight.
  void reveal(QWidget* widget);

 protected:
  QVBoxLayout* column() const { return column_; }

 private:
  int contentHeight() const;

  QVBoxLayout* column_ = nullptr;
};

}  // namespace qvn::app
