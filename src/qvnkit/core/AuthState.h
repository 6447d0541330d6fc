#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "qvnkit/core/Instant.h"
#include "qvnkit/core/LocalCoding.h"

namespace qvn {

// One sign-in: the key sent with every call and what the platform said about its owner.
// The key is a secret: only the secret store persists this record.
struct AuthState {
  struct Workspace {
    std::string id{};
    std::string name{};
    std::string plan{};
    bool operator==(const Workspace&) const = default;

    nlohmann::json toJson() const;
    static Workspace decode(const nlohmann::json& json);
  };

  struct User {
    std::string email{};
    std::string name{};
    bool operator==(const User&) const = default;

    nlohmann::json toJson() const;
    static User decode(const nlohmann::json& json);
  };

  std::string apiKey{};
  std::optional<std::string> keyId{};
  std::optional<Workspace> workspace{};
  std::optional<User> user{};
  std::optional<std::string> edition{};
  Instant signedInAt{};

  bool operator==(const AuthState&) const = default;

  // The workspace's name, else the user's e-mail, else "Signed in"; never the key.
  std::string label() const;

  // The secret store writes points in time as ISO 8601 text.
  nlohmann::json toJson(DateForm dates = DateForm::iso8601) const;
  static AuthState decode(const nlohmann::json& json, DateForm dates = DateForm::iso8601);
  static std::optional<AuthState> fromJson(const nlohmann::json& json,
                                           DateForm dates = DateForm::iso8601);
};

}  // namespace qvn
