/*
 * Turns HTTP statuses, transport failures and thrown exceptions into PlatformError values, and
 * turns error codes into names and button labels. Each way in settles on one code, and that code
 * alone later decides the recovery action. One table serves both directions of the name
 * conversion, so a name written by toString reads back as the same code.
 */
#include "qvnkit/client/PlatformError.h"

#include <array>
#include <utility>

namespace qvn {

namespace {

// A new code needs a row here and a larger count. Without its row toString would call it "api",
// and reading that name back would give a different code.
constexpr std::array<std::pair<PlatformError::Code, std::string_view>, 10> kCodeNames{{
    {PlatformError::Code::network, "network"},
    {PlatformError::Code::authentication, "authentication"},
    {PlatformError::Code::permission, "permission"},
    {PlatformError::Code::notFound, "notFound"},
    {PlatformError::Code::rateLimit, "rateLimit"},
    {PlatformError::Code::validation, "validation"},
    {PlatformError::Code::upstream, "upstream"},
    {PlatformError::Code::server, "server"},
    {PlatformError::Code::api, "api"},
    {PlatformError::Code::cancelled, "cancelled"},
}};

// The listed statuses win over the ranges in the default branch: 503 is upstream, while 500 and
// 501 are server. Anything else below 500, such as 409, is api. Status 0 stands for no HTTP answer
// and becomes network.
PlatformError::Code codeForStatus(int status) {
  using C = PlatformError::Code;
  switch (status) {
    case 400:
    case 413:
    case 422:
      return C::validation;
    case 401:
      return C::authentication;
    case 403:
      return C::permission;
    case 404:
      return C::notFound;
    case 429:
      return C::rateLimit;
    case 502:
    case 503:
    case 504:
      return C::upstream;
    case 0:
      return C::network;
    default:
      return status > 499 ? C::server : C::api;
  }
}

}  // namespace

PlatformError PlatformError::forStatus(int status, std::string message,
                                       std::optional<std::string> requestId) {
  // The number is kept beside the code because several statuses share one code: 413 and 422 are
  // both validation.
  return PlatformError{codeForStatus(status), std::move(message), status, std::move(requestId)};
}

PlatformError PlatformError::fromTransport(TransportFailure failure, std::string_view what) {
  switch (failure) {
    case TransportFailure::cancelled:
      return PlatformError::local(Code::cancelled, "Stopped.");
    case TransportFailure::timedOut:
      return PlatformError::local(
          Code::network, "The router took too long to answer. Check the connection and try again.");
    case TransportFailure::noResponse:
    case TransportFailure::notHttp:
      return PlatformError::local(Code::network, std::string(what) + " produced no response.");
    case TransportFailure::tooLarge:
      return PlatformError::local(Code::api,
                                  std::string(what) + " sent an answer too large to read.");
    // Leaves the switch for the return below, which also gives the function a result for a value
    // outside the enumerators.
    case TransportFailure::unreachable:
      break;
  }
  return PlatformError::local(
      Code::network,
      "The router could not be reached. Check the connection and the address in Settings.");
}

PlatformError PlatformError::explain(const std::exception_ptr& error) {
  // Rethrowing a null pointer is undefined behaviour, so this test has to come first.
  if (!error) return PlatformError::local(Code::api, "Something went wrong.");
  try {
    std::rethrow_exception(error);
  } catch (const PlatformError& platform) {
    // PlatformError does not derive from std::exception, so without its own handler it would land
    // in the catch-all and lose its code, message, status and request id.
    return platform;
  } catch (const std::exception& other) {
    return PlatformError::local(Code::api, other.what());
  } catch (...) {
    return PlatformError::local(Code::api, "Something went wrong.");
  }
}

// Only codes for which repeating the same call may help offer a retry. Validation, permission,
// notFound, api and cancelled give no button.
std::optional<std::string> PlatformError::action() const {
  switch (code) {
    case Code::network:
    case Code::rateLimit:
    case Code::upstream:
    case Code::server:
      return "Try again";
    case Code::authentication:
      return "Open Settings";
    default:
      return std::nullopt;
  }
}

std::string_view toString(PlatformError::Code code) {
  for (const auto& [value, name] : kCodeNames) {
    if (value == code) return name;
  }
  return "api";
}

std::optional<PlatformError::Code> platformErrorCodeFromString(std::string_view text) {
  for (const auto& [value, name] : kCodeNames) {
    if (name == text) return value;
  }
  return std::nullopt;
}

}  // namespace qvn
