// Device authorization and key check.

#include "qvnkit/client/PlatformClient.h"
#include "qvnkit/core/JsonRead.h"
#include "qvnkit/core/Lenient.h"

namespace qvn {

namespace {

using nlohmann::json;

// The cast is explicit because the system clock may tick finer than Instant, and such a conversion
// is not made implicitly.
Instant now() {
  return std::chrono::time_point_cast<Instant::duration>(std::chrono::system_clock::now());
}

PlatformError incompleteStart() {
  return PlatformError::local(PlatformError::Code::api,
                              "Sign-in could not start: the platform's answer was incomplete.");
}

// A success that is not a JSON object did not come from the platform (a captive portal's page,
// a proxy's notice), so it proves nothing about the key.
PlatformError notThePlatform(std::string_view what, int status) {
  // call() already refuses bodies that are no JSON at all. This error covers what it lets through:
  // an empty body, an array or a lone value.
  return PlatformError::local(PlatformError::Code::api,
                              std::string(what) +
                                  " got an answer that did not come from the platform. Check the "
                                  "address in Settings.",
                              status);
}

}  // namespace

// Reads each part on its own, so a missing "account", "user" or "key" leaves just that part unset.
// The token is the caller's, not looked up in `body`.
AuthState PlatformClient::authState(const std::string& token, const json& body) {
  AuthState state;
  if (const json* account = lenient::object(body, "account")) {
    AuthState::Workspace workspace;
    workspace.id = lenient::textFormOrEmpty(*account, "id");
    workspace.name = lenient::text(*account, "name").value_or("Workspace");
    const json* plan = lenient::object(body, "plan");
    // The plan is looked for in three places in turn: the "name" of the top-level "plan" object,
    // then a "plan" text inside the account, then "free". An account with "plan": "pro" and no
    // top-level object gives "pro".
    std::optional<std::string> planName = plan ? lenient::text(*plan, "name") : std::nullopt;
    if (!planName) planName = lenient::text(*account, "plan");
    workspace.plan = planName.value_or("free");
    state.workspace = std::move(workspace);
  }
  if (const json* user = lenient::object(body, "user")) {
    state.user = AuthState::User{lenient::text(*user, "email").value_or(""),
                                 lenient::text(*user, "name").value_or("")};
  }
  if (const json* key = lenient::object(body, "key")) state.keyId = lenient::text(*key, "id");
  state.edition = lenient::text(body, "edition");
  state.apiKey = token;
  state.signedInAt = now();
  return state;
}

PlatformResult<DeviceCodeStart> PlatformClient::startDeviceFlow(
    const std::string& clientName) const {
  // Sent without a key, since signing in is how one is obtained.
  auto answer = call(url("/auth/device/code"), "POST", json{{"client_name", clientName}},
                     /*authed=*/false, "Sign-in");
  if (!answer) return answer.error();
  const json& object = objectOrEmpty(answer->json);
  const auto deviceCode = lenient::text(object, "device_code");
  const auto userCode = lenient::text(object, "user_code");
  const auto address = lenient::text(object, "verification_uri_complete");
  // The address is opened in the browser: only a web page may be opened, never another scheme.
  if (!deviceCode || !userCode || !address || !HttpTransport::isUsableUrl(*address)) {
    return incompleteStart();
  }
  // Taken once the answer is in, because the lifetime counts in seconds from then. Without
  // "expires_in" the code runs out 600 seconds after this moment, and without "interval" polls are
  // 5 seconds apart; only the two codes and the address are required.
  const Instant read = now();
  const double lifetime = lenient::number(object, "expires_in").value_or(600.0);
  DeviceCodeStart start;
  start.deviceCode = *deviceCode;
  start.userCode = *userCode;
  start.verificationURL = *address;
  start.expiresAt = read + std::chrono::duration<double>(lifetime);
  start.intervalS = lenient::number(object, "interval").value_or(5.0);
  return start;
}

// Does not go through call(), which would turn every status outside 2xx into an error: the device
// flow reports "authorization_pending" and its like in the body of a 400. The checks and the
// deadline that call() applies are therefore repeated here.
PlatformResult<DevicePoll> PlatformClient::pollDeviceFlow(const std::string& deviceCode) const {
  const auto address = url("/auth/device/token");
  if (!address) return unusableAddress();
  const HttpRequest built =
      request(*address, "POST",
              json{{"device_code", deviceCode},
                   {"grant_type", "urn:ietf:params:oauth:grant-type:device_code"}},
              /*authed=*/false, options_.callTimeout);
  if (!hasSendableHeaders(built.headers)) return unsendableHeader();
  HttpRequest bounded = built;
  bounded.deadline = options_.callDeadline;
  HttpTransport::Fetched fetched = HttpTransport::fetch(bounded, options_.stop);
  int status = 0;
  // Stays an empty object when no HTTP answer came or its body is no JSON object, so the lookups
  // below find nothing instead of needing checks of their own.
  json object = json::object();
  if (fetched.failure) {
    // A peer that answered without HTTP is an answer too, of status 0; the rest is transport.
    if (*fetched.failure != TransportFailure::noResponse &&
        *fetched.failure != TransportFailure::notHttp) {
      return PlatformError::fromTransport(*fetched.failure, "Sign-in");
    }
  } else {
    status = fetched.response->head.status;
    auto parsed = readJson(fetched.response->body);
    if (parsed && parsed->is_object()) object = std::move(*parsed);
  }

  // Approval takes both a 2xx status and an "access_token". A success without the token goes on to
  // the error handling below.
  if (status >= 200 && status <= 299) {
    if (const auto token = lenient::text(object, "access_token")) {
      return DevicePoll::approved(authState(*token, object));
    }
  }
  // The first two codes mean the sign-in is still open and polling goes on; the third ends it. An
  // unlisted code, such as "access_denied", falls through to the denial at the end.
  if (const auto error = lenient::text(object, "error")) {
    if (*error == "authorization_pending") return DevicePoll::pending();
    if (*error == "slow_down") return DevicePoll::slowDown();
    if (*error == "expired_token") {
      return DevicePoll::expired(
          lenient::text(object, "error_description").value_or("the code expired"));
    }
  }
  // The explanation comes from "error_description", then "detail", then a text with the status. A
  // peer that sent no HTTP leaves status 0 and so reads "sign-in failed (0)".
  std::optional<std::string> message = lenient::text(object, "error_description");
  if (!message) message = lenient::text(object, "detail");
  return DevicePoll::denied(message.value_or("sign-in failed (" + std::to_string(status) + ")"));
}

PlatformResult<AuthState> PlatformClient::describeToken(const std::string& token) const {
  // A second client with the same settings and options but the given token as its key, so the
  // token under test is sent and not the key this client holds.
  const PlatformClient checker(settings_, token, options_);
  // An empty prefix means the address is that of a router itself, which is asked at "/whoami" and
  // describes no account.
  if (settings_.apiPrefix.empty()) {
    std::string address = trimmingTrailingSlashes(settings_.platformUrl) + "/whoami";
    // This address is not built by url(), so it is checked here; no value makes call() return the
    // unusable-address error.
    const std::optional<std::string> usable =
        HttpTransport::isUsableUrl(address) ? std::optional(address) : std::nullopt;
    constexpr std::string_view what = "The token check";
    auto answer = checker.call(usable, "GET", std::nullopt, /*authed=*/true, what);
    if (!answer) return answer.error();
    if (!answer->json || !answer->json->is_object()) {
      return notThePlatform(what, answer->head.status);
    }
    const json& object = *answer->json;
    // The router can answer with a success status and still say the token is not accepted. That
    // becomes an authentication error with status 401, as if the request itself had been refused.
    if (const auto it = object.find("authenticated");
        it != object.end() && it->is_boolean() && !it->get<bool>()) {
      return PlatformError::local(PlatformError::Code::authentication,
                                  "The router rejected the token.", 401);
    }
    // There is no account to read, so the workspace gets fixed texts and shows the edition as its
    // name.
    const std::string edition = lenient::text(object, "edition").value_or("self-hosted");
    AuthState state;
    state.apiKey = token;
    state.workspace = AuthState::Workspace{"self-hosted", edition, "self-hosted"};
    state.edition = edition;
    state.signedInAt = now();
    return state;
  }

  constexpr std::string_view what = "The key check";
  // Here url() adds the API prefix, and authState() reads the account, user and key from the
  // answer.
  auto answer = checker.call(url("/me"), "GET", std::nullopt, /*authed=*/true, what);
  if (!answer) return answer.error();
  if (!answer->json || !answer->json->is_object()) {
    return notThePlatform(what, answer->head.status);
  }
  return authState(token, *answer->json);
}

}  // namespace qvn
