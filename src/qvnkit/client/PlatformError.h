#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace qvn {

// How a transfer ended when no usable HTTP answer came back. The transport layer reports these;
// PlatformError::fromTransport turns them into the sentence the person sees.
enum class TransportFailure {
  cancelled,    // the caller stopped the operation
  timedOut,     // no data moved for the idle time-out
  unreachable,  // refused, no route, name not found, connection lost, TLS failure
  noResponse,   // the peer closed without an answer
  notHttp,      // the peer answered with something that is not HTTP
  tooLarge,     // the answer, a line or an event of it, passed the most the client holds
};

// The one error of every platform and router call. `message` is final wording, shown unchanged.
struct PlatformError {
  enum class Code {
    network,
    authentication,
    permission,
    notFound,
    rateLimit,
    validation,
    upstream,
    server,
    api,
    cancelled,
  };

  Code code = Code::api;
  std::string message;
  int status = 0;  // 0 when no HTTP answer was involved
  std::optional<std::string> requestId;

  bool operator==(const PlatformError&) const = default;

  // An error made on this side, without a request id.
  static PlatformError local(Code code, std::string message, int status = 0) {
    return PlatformError{code, std::move(message), status, std::nullopt};
  }

  // The error for a refused HTTP status; message and request id are kept as given.
  static PlatformError forStatus(int status, std::string message,
                                 std::optional<std::string> requestId = std::nullopt);

  // Transport failures in the words the person sees. `what` names the operation for a missing
  // or oversized answer ("Sign-in" gives "Sign-in produced no response.").
  static PlatformError fromTransport(TransportFailure failure,
                                     std::string_view what = "The router");

  // Any thrown error to a PlatformError: a PlatformError passes unchanged, anything else becomes
  // `api` with its own description. Never throws.
  static PlatformError explain(const std::exception_ptr& error);

  // The label of the recovery button, or none.
  std::optional<std::string> action() const;
  const std::string& errorDescription() const { return message; }
};

std::string_view toString(PlatformError::Code code);
// Exact raw names only ("rateLimit"); any other spelling gives none.
std::optional<PlatformError::Code> platformErrorCodeFromString(std::string_view text);

}  // namespace qvn
