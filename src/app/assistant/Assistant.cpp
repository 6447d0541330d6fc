#include "app/assistant/Assistant.h"

#include "app/bar/BarController.h"
#include "app/core/AppModel.h"
#include "desktop/spell/SpellEngine.h"

namespace qvn::app {

class CheckWorker {};
class FieldWriter {};

bool operator==(const Assistant::Status& a, const Assistant::Status& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case Assistant::Status::Kind::clean:
      return a.chars == b.chars;
    case Assistant::Status::Kind::applied:
      return a.outcome == b.outcome && a.count == b.count && a.automatic == b.automatic;
    default:
      return true;
  }
}

Assistant::Assistant(AppModel& model, Parts parts, QObject* parent)
    : QObject(parent), model_(model), parts_(std::move(parts)) {}

Assistant::~Assistant() = default;

// Until the badge's window lands no badge is made, so there is nothing to delete yet.
void Assistant::BadgeDeleter::operator()(BadgeController*) const {}

void Assistant::setBar(BarController* bar) {
  bar_ = bar;
}

BarController* Assistant::bar() const {
  return bar_.data();
}

QString Assistant::appName() const {
  return field_ ? field_->app.name : QString();
}

std::int64_t Assistant::itemCount() const {
  return static_cast<std::int64_t>(findings_.size() + insights_.size());
}

std::optional<QString> Assistant::headline() const {
  return std::nullopt;
}

void Assistant::setExpanded(bool expanded) {
  if (expanded_ == expanded) return;
  expanded_ = expanded;
  emit changed();
}

void Assistant::apply(std::vector<WritingFinding>, bool, std::function<void()> done) {
  if (done) done();
}
void Assistant::applyAll(std::function<void()> done) {
  if (done) done();
}
void Assistant::redact(std::vector<PiiType>, const Insight&, std::function<void()> done) {
  if (done) done();
}
void Assistant::undo(std::function<void()> done) {
  if (done) done();
}
void Assistant::ask(const QString&) {}
void Assistant::improve() {}
void Assistant::route() {}
void Assistant::ignore(const WritingFinding&) {}
void Assistant::dismiss(const Insight&) {}
void Assistant::setAppRule(const QString&, std::optional<bool>) {}
void Assistant::tick() {}
QString Assistant::improvePrompt(desktop::AppKind) {
  return {};
}

}  // namespace qvn::app
