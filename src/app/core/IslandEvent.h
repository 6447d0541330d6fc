#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "app/look/Symbol.h"
#include "desktop/EditOutcome.h"
#include "qvnkit/client/PlatformError.h"
#include "qvnkit/core/Decision.h"

namespace qvn::app {

// One thing the island can show. Equal when the case and every payload are equal.
struct IslandEvent {
  // A question was sent and the router is choosing a model.
  struct Routing {
    std::string question;
    bool operator==(const Routing&) const = default;
  };
  // The router named the model that answers.
  struct Answering {
    std::string target;
    bool operator==(const Answering&) const = default;
  };
  // The routing decision of an answer, with the start of the answer text.
  struct Answered {
    Decision decision;
    std::string preview;
    bool operator==(const Answered&) const = default;
  };
  // A question failed.
  struct Failed {
    PlatformError error;
    bool operator==(const Failed&) const = default;
  };
  // The writing assistant has something to show for a field.
  struct Assistant {
    std::string headline;
    std::int64_t count = 0;
    std::string app;
    bool operator==(const Assistant&) const = default;
  };
  // Fixes were written into a field.
  struct Fixed {
    std::int64_t count = 0;
    bool automatic = false;
    std::string app;
    desktop::EditOutcome outcome = desktop::EditOutcome::failed;
    bool operator==(const Fixed&) const = default;
  };
  // A field was redacted.
  struct Redacted {
    std::int64_t count = 0;
    std::string app;
    desktop::EditOutcome outcome = desktop::EditOutcome::failed;
    bool operator==(const Redacted&) const = default;
  };
  // A key was adopted; the text says who is signed in.
  struct SignedIn {
    std::string who;
    bool operator==(const SignedIn&) const = default;
  };
  // A device sign-in waits for its user code to be approved.
  struct DeviceCode {
    std::string userCode;
    bool operator==(const DeviceCode&) const = default;
  };
  // A short message with its symbol.
  struct Notice {
    std::string text;
    Symbol icon = "info.circle";  // an event made empty is a notice with this symbol
    bool operator==(const Notice&) const = default;
  };
  // A newer release is available.
  struct Update {
    std::string version;
    bool operator==(const Update&) const = default;
  };

  enum class Kind {
    routing,
    answering,
    answered,
    failed,
    assistant,
    fixed,
    redacted,
    signedIn,
    deviceCode,
    notice,
    update
  };

  std::variant<Routing, Answering, Answered, Failed, Assistant, Fixed, Redacted, SignedIn,
               DeviceCode, Notice, Update>
      value{Notice{}};

  bool operator==(const IslandEvent&) const = default;

  Kind kind() const { return static_cast<Kind>(value.index()); }
  template <class Case>
  const Case* as() const {
    return std::get_if<Case>(&value);
  }

  static IslandEvent routing(std::string question) { return {Routing{std::move(question)}}; }
  static IslandEvent answering(std::string target) { return {Answering{std::move(target)}}; }
  static IslandEvent answered(Decision decision, std::string preview) {
    return {Answered{std::move(decision), std::move(preview)}};
  }
  static IslandEvent failed(PlatformError error) { return {Failed{std::move(error)}}; }
  static IslandEvent assistant(std::string headline, std::int64_t count, std::string app) {
    return {Assistant{std::move(headline), count, std::move(app)}};
  }
  static IslandEvent fixed(std::int64_t count, bool automatic, std::string app,
                           desktop::EditOutcome outcome) {
    return {Fixed{count, automatic, std::move(app), outcome}};
  }
  static IslandEvent redacted(std::int64_t count, std::string app, desktop::EditOutcome outcome) {
    return {Redacted{count, std::move(app), outcome}};
  }
  static IslandEvent signedIn(std::string who) { return {SignedIn{std::move(who)}}; }
  static IslandEvent deviceCode(std::string userCode) { return {DeviceCode{std::move(userCode)}}; }
  static IslandEvent notice(std::string text, Symbol icon) {
    return {Notice{std::move(text), icon}};
  }
  static IslandEvent update(std::string version) { return {Update{std::move(version)}}; }
};

std::string_view toString(IslandEvent::Kind kind);

}  // namespace qvn::app
