/*
 * Writes a sign-in record to JSON and reads it back, with nested objects for the workspace and the
 * user. Optional parts are left out when empty and read as optional, while the key and the sign-in
 * time are required. fromJson wraps decode in coding::attempt to give an optional.
 */
#include "qvnkit/core/AuthState.h"

namespace qvn {

nlohmann::json AuthState::Workspace::toJson() const {
  return {{"id", id}, {"name", name}, {"plan", plan}};
}

AuthState::Workspace AuthState::Workspace::decode(const nlohmann::json& json) {
  // Filled by position, so the order must follow the struct: id, name, plan. All three are
  // strings, so a swap would still compile.
  return {coding::text(json, "id"), coding::text(json, "name"), coding::text(json, "plan")};
}

nlohmann::json AuthState::User::toJson() const {
  return {{"email", email}, {"name", name}};
}

AuthState::User AuthState::User::decode(const nlohmann::json& json) {
  return {coding::text(json, "email"), coding::text(json, "name")};
}

// Presence decides, not content: a workspace is preferred even when a user is also known.
std::string AuthState::label() const {
  if (workspace) return workspace->name;
  if (user) return user->email;
  return "Signed in";
}

nlohmann::json AuthState::toJson(DateForm dates) const {
  nlohmann::json json = {{"apiKey", apiKey}};
  if (keyId) json["keyId"] = *keyId;
  if (workspace) json["workspace"] = workspace->toJson();
  if (user) json["user"] = user->toJson();
  if (edition) json["edition"] = *edition;
  json["signedInAt"] = coding::instant(signedInAt, dates);
  return json;
}

AuthState AuthState::decode(const nlohmann::json& json, DateForm dates) {
  AuthState state;
  state.apiKey = coding::text(json, "apiKey");
  state.keyId = coding::optionalText(json, "keyId");
  if (const nlohmann::json* workspace = coding::optional(json, "workspace")) {
    state.workspace = Workspace::decode(*workspace);
  }
  if (const nlohmann::json* user = coding::optional(json, "user")) {
    state.user = User::decode(*user);
  }
  state.edition = coding::optionalText(json, "edition");
  state.signedInAt = coding::instant(json, "signedInAt", dates);
  return state;
}

std::optional<AuthState> AuthState::fromJson(const nlohmann::json& json, DateForm dates) {
  return coding::attempt([&] { return decode(json, dates); });
}

}  // namespace qvn
