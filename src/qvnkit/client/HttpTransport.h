#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qvnkit/client/PlatformError.h"

namespace qvn {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Header names compare without regard to letter case.
bool sameHeaderName(std::string_view a, std::string_view b);
// The value of the first header of that name.
std::optional<std::string> findHeader(const HeaderList& headers, std::string_view name);
// Replaces the value of the header of that name, or adds it at the end.
void setHeader(HeaderList& headers, std::string name, std::string value);
// False when a name or value holds CR, LF or NUL: sent as they are, they would end the header
// early and start another one of the sender's choosing.
bool hasSendableHeaders(const HeaderList& headers);

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HeaderList headers;  // sent as given: the transport adds none of its own that could clash
  std::optional<std::string> body;
  // The transfer fails when no byte moves for this long.
  std::chrono::milliseconds idleTimeout{20000};
  // When set, the transfer also fails once it has run this long in total, so a peer that drips
  // a byte now and then cannot hold it forever.
  std::optional<std::chrono::milliseconds> deadline;
  // fetch() only: the most body it keeps in memory. A successful answer beyond bodyLimit fails
  // as too large; the body of a refusal is cut at errorBodyLimit, which is plenty for its words.
  std::size_t bodyLimit = std::size_t{64} << 20;
  std::size_t errorBodyLimit = std::size_t{16} << 10;
};

struct HttpHead {
  int status = 0;
  HeaderList headers;
};

struct HttpResponse {
  HttpHead head;
  std::string body;
};

// One HTTP exchange over libcurl, blocking on the calling thread. Only http and https are
// spoken, redirects are never followed and the path is sent exactly as written.
class HttpTransport {
 public:
  using HeadHandler = std::function<void(const HttpHead&)>;
  // Return false to stop the transfer; it then ends as cancelled.
  using BodyHandler = std::function<bool(std::string_view)>;

  // Streams the answer: `onHead` once the final head has arrived, then `onBody` for each piece.
  // Returns the failure, or none when the body was read to its end.
  static std::optional<TransportFailure> stream(const HttpRequest& request, std::stop_token stop,
                                                const HeadHandler& onHead,
                                                const BodyHandler& onBody);

  // The whole answer in memory.
  struct Fetched {
    std::optional<HttpResponse> response;
    std::optional<TransportFailure> failure;
  };
  static Fetched fetch(const HttpRequest& request, std::stop_token stop);

  // True when the text is an absolute http or https address that libcurl accepts.
  static bool isUsableUrl(const std::string& url);
};

}  // namespace qvn
