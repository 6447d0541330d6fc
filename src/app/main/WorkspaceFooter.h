#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QToolButton;

namespace qvn::app {

class AppModel;
class GlassSurface;

// The glass card at the foot of the sidebar: the product mark with a dot that is green while
// signed in, the sign-in and router label, and "Sign in" or the settings gear.
class WorkspaceFooter : public QWidget {
  Q_OBJECT
 public:
  // `mark` makes the product mark with the given parent; an empty space of its size without one.
  WorkspaceFooter(AppModel& model, std::function<QWidget*(QWidget*)> mark,
                  QWidget* parent = nullptr);

  QLabel* routerLabel() const { return router_; }
  QWidget* statusDot() const { return dot_; }
  QPushButton* signInButton() const { return signIn_; }
  QToolButton* settingsButton() const { return settings_; }
  bool signedInLook() const;

 private:
  void refresh();
  void postSettings();

  AppModel& model_;
  GlassSurface* card_ = nullptr;
  QWidget* dot_ = nullptr;
  QLabel* router_ = nullptr;
  QPushButton* signIn_ = nullptr;
  QToolButton* settings_ = nullptr;
};

}  // namespace qvn::app
