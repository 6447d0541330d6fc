/*
 * Builds and sends the platform's REST requests and turns each outcome into an answer or a
 * PlatformError. A call joins its path to the configured address, gathers trace, tenant and key
 * headers, adds a JSON body if there is one, runs one blocking exchange and then judges status and
 * body together. Address and headers are checked before anything goes out, so a bad setting ends
 * as a local error. The client's state is set at construction and only read afterwards; what
 * varies per request is passed along as arguments.
 */
#include "qvnkit/client/PlatformClient.h"

#include <sys/random.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "qvnkit/core/Brand.h"
#include "qvnkit/core/JsonRead.h"
#include "qvnkit/settings/UrlParts.h"

namespace qvn {

namespace {

// Only objects and arrays count as a JSON answer; anything else reads as none.
std::optional<nlohmann::json> answerValue(std::optional<nlohmann::json> read) {
  if (!read || (!read->is_object() && !read->is_array())) return std::nullopt;
  return read;
}

// Gives null when the value is no object, lacks the key or holds something other than a string
// there. The pointer leads into `object`, so it must not outlive it.
const nlohmann::json* stringMember(const nlohmann::json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? &*found : nullptr;
}

}  // namespace

// Nothing is checked here: an unusable address or a key with a line break shows up as the error of
// each later request.
PlatformClient::PlatformClient(Settings settings, std::optional<std::string> apiKey,
                               ClientOptions options)
    : settings_(std::move(settings)), apiKey_(std::move(apiKey)), options_(std::move(options)) {}

// Returns a reference, not a copy: either into `answer`, which the caller must keep alive while
// using it, or to one static empty object that outlasts every call.
const nlohmann::json& PlatformClient::objectOrEmpty(const std::optional<nlohmann::json>& answer) {
  static const nlohmann::json empty = nlohmann::json::object();
  return answer && answer->is_object() ? *answer : empty;
}

PlatformError PlatformClient::unusableAddress() {
  return PlatformError::local(PlatformError::Code::api, "The router address is not a valid URL.");
}

PlatformError PlatformClient::unsendableHeader() {
  return PlatformError::local(PlatformError::Code::validation,
                              "The tenant or the API key holds a line break. Remove it in "
                              "Settings and try again.");
}

PlatformError PlatformClient::answerTooLong() {
  return PlatformError::local(PlatformError::Code::api,
                              "The answer was stopped at 4 MB, the most one answer may hold.");
}

// The limits are spelled out in the text, so a change to the reader's limits has to be made here
// too.
PlatformError PlatformClient::streamTooLarge() {
  return PlatformError::local(PlatformError::Code::api,
                              "The answer was stopped: the router sent more than 64 MB or a "
                              "million events for it, the most one answer may carry.");
}

std::string PlatformClient::randomHex(size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string bytes(n, '\0');
  size_t filled = 0;
  // getrandom() may deliver fewer bytes than asked or be interrupted by a signal, so the loop goes
  // on from `filled` until all n are there.
  while (filled < n) {
    const ssize_t got = getrandom(bytes.data() + filled, n - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    filled += static_cast<size_t>(got);
  }
  std::string hex;
  hex.reserve(2 * n);
  for (const char byte : bytes) {
    // A plain char can be signed; shifting a negative one would index outside the digit table. As
    // unsigned, byte 0xA7 gives "a7".
    const auto value = static_cast<unsigned char>(byte);
    hex.push_back(kDigits[value >> 4]);
    hex.push_back(kDigits[value & 0x0F]);
  }
  return hex;
}

// Works byte by byte, so a UTF-8 letter becomes one escape per byte: "a/b é" turns into
// "a%2Fb%20%C3%A9". The slash is escaped, which keeps an id from adding path segments. A percent
// sign becomes "%25", so text that is already escaped would be escaped twice.
std::string PlatformClient::escape(std::string_view text) {
  static constexpr std::string_view kKept = "!$&'()*+,-.:=@_~";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // isalnum() depends on the locale and may accept bytes above 0x7F; the second test keeps those
    // escaped.
    if (std::isalnum(byte) && byte < 0x80) {
      escaped.push_back(c);
    } else if (kKept.find(c) != std::string_view::npos) {
      escaped.push_back(c);
    } else {
      escaped.push_back('%');
      escaped.push_back(kHex[byte >> 4]);
      escaped.push_back(kHex[byte & 0x0F]);
    }
  }
  return escaped;
}

HeaderList PlatformClient::traceHeaders(const HeaderList& extra) const {
  HeaderList headers;
  headers.emplace_back("X-QVN-App", std::string(Brand::clientApp));
  headers.emplace_back("X-Request-Id", randomHex(16));
  // W3C trace context: version 00, a trace id of 32 digits, a parent id of 16 digits and flags 01
  // for sampled. The ids are drawn anew on each call, so every request starts a trace of its own.
  headers.emplace_back("traceparent", "00-" + randomHex(16) + "-" + randomHex(8) + "-01");
  if (!settings_.tenant.empty()) headers.emplace_back("X-QVN-Tenant", settings_.tenant);
  // Must come last: setHeader() replaces by name, so a caller's header wins over the ones above
  // instead of being sent twice.
  for (const auto& [name, value] : extra) setHeader(headers, name, value);
  return headers;
}

std::optional<std::string> PlatformClient::url(
    std::string_view path, const std::vector<std::pair<std::string, std::string>>& query) const {
  // No slash is put between the parts, so prefix and path must each bring their leading one.
  std::string text = trimmingTrailingSlashes(settings_.platformUrl) + settings_.apiPrefix;
  text.append(path);
  if (!query.empty()) {
    text.push_back('?');
    // Names and values are encoded one by one and joined afterwards, so the separators stay bare:
    // days 7 and limit 20 give "?days=7&limit=20".
    for (size_t i = 0; i < query.size(); ++i) {
      if (i > 0) text.push_back('&');
      text +=
          percentEncodeQueryValue(query[i].first) + "=" + percentEncodeQueryValue(query[i].second);
    }
  }
  if (!HttpTransport::isUsableUrl(text)) return std::nullopt;
  return text;
}

HttpRequest PlatformClient::request(const std::string& url, std::string_view method,
                                    const std::optional<nlohmann::json>& body, bool authed,
                                    std::chrono::milliseconds idleTimeout) const {
  HttpRequest request;
  request.method = std::string(method);
  request.url = url;
  request.idleTimeout = idleTimeout;
  request.headers = traceHeaders({{"accept", "application/json"}});
  // With a missing or empty key the request goes out without an authorization header, even when
  // `authed` is set.
  if (authed && apiKey_ && !apiKey_->empty()) {
    setHeader(request.headers, "authorization", "Bearer " + *apiKey_);
  }
  if (body) {
    setHeader(request.headers, "content-type", "application/json");
    // Strict: a text that is not UTF-8 throws here, before anything is sent.
    request.body = body->dump();
  }
  return request;
}

PlatformResult<PlatformClient::Answer> PlatformClient::call(
    const std::optional<std::string>& url, std::string_view method,
    const std::optional<nlohmann::json>& body, bool authed, std::string_view what,
    bool answerNeeded) const {
  // url() reports an unusable address as no value; handling that here lets callers pass its result
  // straight on.
  if (!url) return unusableAddress();
  HttpRequest built;
  try {
    built = request(*url, method, body, authed, options_.callTimeout);
  } catch (const nlohmann::json::exception& error) {
    return PlatformError::local(PlatformError::Code::api, error.what());
  }
  if (!hasSendableHeaders(built.headers)) return unsendableHeader();
  built.deadline = options_.callDeadline;
  HttpTransport::Fetched fetched = HttpTransport::fetch(built, options_.stop);
  if (fetched.failure) return PlatformError::fromTransport(*fetched.failure, what);

  // Relies on fetch() filling in the response whenever it reports no failure.
  HttpResponse& response = *fetched.response;
  JsonRefusal refusal = JsonRefusal::notJson;
  auto read = readJson(response.body, &refusal);
  // An empty or blank body counts as no answer rather than an unreadable one, so a bare 204 is
  // still a success.
  const bool unreadable = !read && response.body.find_first_not_of(" \t\r\n") != std::string::npos;
  // Not needed past this point, and a hostile body is as large as the cap allows.
  std::string().swap(response.body);
  // A lone value such as `true` parses, so it is not unreadable, yet answerValue() drops it: the
  // call then succeeds with no JSON, and the caller has to allow for that.
  Answer answer{answerValue(std::move(read)), std::move(response.head)};
  const int status = answer.head.status;
  if (status >= 200 && status <= 299) {
    // Lenient reading covers a wrongly shaped answer, not one that is no JSON at all (a captive
    // portal's page, a document cut or forged at a NUL, nesting beyond the limit): that would
    // read as an empty workspace and hide the fault.
    if (answerNeeded && unreadable && refusal == JsonRefusal::tooManyValues) {
      // The text was JSON but held too many values, so it is reported as too large and the address
      // is not blamed.
      return PlatformError::fromTransport(TransportFailure::tooLarge, what);
    }
    if (answerNeeded && unreadable) {
      return PlatformError::local(PlatformError::Code::api,
                                  std::string(what) +
                                      " got an answer that did not come from the platform. Check "
                                      "the address in Settings.",
                                  status);
    }
    return answer;
  }

  std::string message;
  const nlohmann::json empty;
  // A refusal without a JSON body is looked up in a null value, where stringMember() finds
  // nothing. The wording then falls back to, for example, "Sign-in failed (503).".
  const nlohmann::json& value = answer.json ? *answer.json : empty;
  if (const auto* detail = stringMember(value, "detail")) {
    message = detail->get<std::string>();
  } else if (const auto* description = stringMember(value, "error_description")) {
    message = description->get<std::string>();
  } else {
    message = std::string(what) + " failed (" + std::to_string(status) + ").";
  }
  return PlatformError::forStatus(status, std::move(message),
                                  findHeader(answer.head.headers, "X-Request-Id"));
}

PlatformResult<void> PlatformClient::callIgnoringAnswer(const std::optional<std::string>& url,
                                                        std::string_view method,
                                                        const std::optional<nlohmann::json>& body,
                                                        std::string_view what) const {
  // The body does not matter here, so a success with any text passes; a refusal or a transport
  // failure is still reported.
  auto answer = call(url, method, body, /*authed=*/true, what, /*answerNeeded=*/false);
  if (!answer) return answer.error();
  return {};
}

}  // namespace qvn
