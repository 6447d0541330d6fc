#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/settings/Row.h"
#include "app/settings/SettingsPage.h"
#include "qvnkit/settings/Settings.h"

namespace qvn::app {

class AppModel;
class FlowWrap;
class WritingStatus;

// The Writing tab: whether the writing assistant watches the fields the person types in, what it
// checks, its pause, dictionary language and autopilot, the kinds of applications it works in,
// the rules for single applications and the words it accepts.
class WritingSettings : public SettingsPage {
  Q_OBJECT
 public:
  struct Kind {
    const char* key;
    const char* label;
    const char* example;
  };
  static const std::vector<Kind>& kinds();

  // Without a status the status line is never shown; without a language list only "Follow the
  // text" is offered.
  WritingSettings(AppModel& model, WritingStatus* status, std::function<QStringList()> languages,
                  std::function<void()> requestTrust, QWidget* parent = nullptr);

  // The language's name in the person's language, or the code when there is none.
  static QString languageName(const QString& code);

  // The accepted words after adding `word`: sorted, without duplicates (exact comparison).
  static std::vector<std::string> withWord(const std::vector<std::string>& words,
                                           const std::string& word);

  // Adds the typed word to the accepted words; Return in the field and "Add" run it.
  void addIgnore();
  // Removes every entry of the word from the accepted words.
  void removeIgnore(const std::string& word);
  // Removes the rule stored under exactly this key.
  void forgetRule(const std::string& key);

  QLineEdit* newIgnoreField() const { return newIgnore_; }
  FlowWrap* chips() const { return chips_; }
  QWidget* rulesList() const { return rules_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void save(const std::function<void(Settings&)>& change);
  void refresh();
  void refreshLanguages();
  void rebuildRules();
  void rebuildChips();

  AppModel& model_;
  QPointer<WritingStatus> status_;
  std::function<QStringList()> languages_;
  std::function<void()> requestTrust_;
  QMetaObject::Connection activation_;

  Row* enabled_ = nullptr;
  QCheckBox* enabledSwitch_ = nullptr;
  QWidget* hint_ = nullptr;
  QWidget* statusLine_ = nullptr;
  QLabel* statusDot_ = nullptr;
  QLabel* diagnostic_ = nullptr;
  QCheckBox* spelling_ = nullptr;
  QCheckBox* grammar_ = nullptr;
  QCheckBox* style_ = nullptr;
  QComboBox* pause_ = nullptr;
  QComboBox* language_ = nullptr;
  QComboBox* autopilot_ = nullptr;
  QCheckBox* pasteFallback_ = nullptr;
  std::map<std::string, QCheckBox*> kindSwitches_;
  QVBoxLayout* whereLayout_ = nullptr;
  QWidget* rules_ = nullptr;
  QVBoxLayout* wordsLayout_ = nullptr;
  QLineEdit* newIgnore_ = nullptr;
  QPushButton* add_ = nullptr;
  FlowWrap* chips_ = nullptr;
  std::map<std::string, bool> shownRules_;
  std::vector<std::string> shownWords_;
};

}  // namespace qvn::app
