#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvn::app {

// One settings row: a title, an optional explanation under it, the organisation's note when the
// setting is forced, and the control on the trailing side, disabled while the setting is forced.
// The caller decides whether the row is managed; the row never changes that by itself.
class Row : public QWidget {
  Q_OBJECT
 public:
  static QString managedNote() { return QStringLiteral("Set by your organisation"); }

  Row(const QString& title, std::optional<QString> detail, bool managed, QWidget* control,
      QWidget* parent = nullptr);

  void setDetail(std::optional<QString> detail);
  void setManaged(bool managed);

  bool managed() const { return managed_; }
  QWidget* control() const { return control_; }
  QLabel* titleLabel() const { return title_; }
  // Hidden while the row has no detail.
  QLabel* detailLabel() const { return detail_; }
  // Hidden while the row is not managed.
  QLabel* noteLabel() const { return note_; }

 private:
  QLabel* title_ = nullptr;
  QLabel* detail_ = nullptr;
  QLabel* note_ = nullptr;
  QWidget* control_ = nullptr;
  bool managed_ = false;
};

// The organisation's managed file forces the settings key.
bool isManaged(const std::vector<std::string>& managedKeys, std::string_view key);

}  // namespace qvn::app
