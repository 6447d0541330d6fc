/*
 * Turns what the badge asks for into plain text lines in one vector, so a test can compare the
 * sequence of calls, order included, with a list of strings. Nothing is carried out; expanding or
 * collapsing can also run a callback that the test sets.
 */
#pragma once

#include "app/assistant/BadgeActions.h"

#include <functional>
#include <string>
#include <vector>

namespace qvn::app::test {

// Every call the badge makes, as one line each.
class RecordingActions : public BadgeActions {
 public:
  void setExpanded(bool expanded) override {
    calls.push_back(expanded ? "expand" : "collapse");
    // The line is recorded before the callback runs, so calls the callback causes come after it.
    // The check is needed because calling an empty std::function throws.
    if (onExpanded) onExpanded(expanded);
  }
  void apply(const WritingFinding& finding) override {
    // A finding without a replacement reads "apply smple -> none".
    calls.push_back("apply " + finding.original + " -> " + finding.replacement.value_or("none"));
  }
  void applyAll() override { calls.push_back("applyAll"); }
  void undo() override { calls.push_back("undo"); }
  void ignore(const WritingFinding& finding) override {
    calls.push_back("ignore " + finding.original);
  }
  void dismiss(const Insight& insight) override { calls.push_back("dismiss " + insight.id()); }
  void redact(const std::vector<PiiType>& types, const Insight& insight) override {
    // Types follow in the order given; an empty list leaves just "redact for" and the id.
    std::string line = "redact";
    for (PiiType type : types) line += " " + std::string(toString(type));
    calls.push_back(line + " for " + insight.id());
  }
  void ask(const QString& prompt) override { calls.push_back("ask " + prompt.toStdString()); }
  void route() override { calls.push_back("route"); }
  void improve() override { calls.push_back("improve"); }
  void neverCheck(const QString& app) override { calls.push_back("never " + app.toStdString()); }
  void openSettings() override { calls.push_back("settings"); }
  void turnOff() override { calls.push_back("off"); }

  std::vector<std::string> calls;
  // Stands in for the assistant publishing the new flag.
  std::function<void(bool)> onExpanded;
};

}  // namespace qvn::app::test
