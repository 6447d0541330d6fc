/*
 * Performs one HTTP request per call over libcurl's multi interface, on the caller's thread, and
 * hands over the answer as a head followed by pieces of body. stream() checks the request, sets up
 * the handles and then loops: drive the transfer, look for a stop, the end or a timeout, and wait
 * for more work. The callbacks run inside that loop and share a Transfer with it, through which
 * they report activity, an oversized head or a cancellation. fetch() builds on stream() and
 * gathers the pieces into one response of limited size.
 */
#include "qvnkit/client/HttpTransport.h"

#include <curl/curl.h>

#include "qvnkit/settings/UrlParts.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

namespace qvn {

namespace {

using Clock = std::chrono::steady_clock;

// Transfers may start on several threads; call_once lets one of them initialise libcurl while the
// others wait for it to finish.
void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// The most bytes of response heads one transfer reads, below libcurl's own limit so that a head
// past it is known for what it is: an answer too large, not a server out of reach.
constexpr std::size_t kHeadLimit = std::size_t{256} << 10;

// Everything one transfer shares with libcurl's callbacks.
struct Transfer {
  // Both point at the handlers passed to stream(), which outlive the Transfer because it is a
  // local of that call.
  const HttpTransport::HeadHandler* onHead = nullptr;
  const HttpTransport::BodyHandler* onBody = nullptr;
  std::stop_token stop;
  // Moved forward by header lines, body pieces and upload progress; the idle timeout is measured
  // from here.
  Clock::time_point lastActivity = Clock::now();
  curl_off_t uploaded = 0;
  HttpHead head;
  std::size_t headBytes = 0;  // of every head so far, interim ones included
  bool headTooLarge = false;
  // True between a status line and the blank line that closes its head.
  bool inHead = false;
  bool headDelivered = false;
  bool cancelled = false;

  // Reached from the blank line after a final head, from the first body piece and from the end of
  // a transfer that succeeded. The flag lets the handler run once, and ahead of any body.
  void deliverHead() {
    if (headDelivered) return;
    headDelivered = true;
    if (*onHead) (*onHead)(head);
  }
};

size_t onHeaderLine(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t length = size * count;
  transfer->lastActivity = Clock::now();
  // The limit covers all heads of the transfer together, so a run of interim answers cannot get
  // round it. The inner min keeps the subtraction from wrapping.
  if (length > kHeadLimit - std::min(kHeadLimit, transfer->headBytes)) {
    transfer->headTooLarge = true;
    return 0;  // ends the transfer
  }
  transfer->headBytes += length;
  std::string_view line(data, length);
  if (line.starts_with("HTTP/")) {
    // A new head begins: an interim 1xx answer or the final one.
    transfer->head = HttpHead{};
    transfer->inHead = true;
    std::string_view rest =
        line.substr(line.find(' ') == std::string_view::npos ? line.size() : line.find(' ') + 1);
    int status = 0;
    // Reads at most three digits: "HTTP/1.1 404 Not Found" goes through 4 and 40 to 404. A status
    // line without a space leaves nothing to read and gives 0.
    for (size_t i = 0;
         i < rest.size() && i < 3 && std::isdigit(static_cast<unsigned char>(rest[i])); ++i) {
      status = status * 10 + (rest[i] - '0');
    }
    transfer->head.status = status;
    return length;
  }
  const std::string_view content = trim(line);
  if (content.empty()) {
    // An interim head such as 100 is not delivered; the next status line replaces it with a fresh
    // one.
    if (transfer->inHead && transfer->head.status >= 200) transfer->deliverHead();
    transfer->inHead = false;
    return length;
  }
  // Splits at the first colon, so a value may hold further colons. Lines without a colon are
  // dropped, as are trailers, which libcurl sends through this callback after the head has closed.
  if (const size_t colon = content.find(':'); transfer->inHead && colon != std::string_view::npos) {
    transfer->head.headers.emplace_back(std::string(content.substr(0, colon)),
                                        std::string(trim(content.substr(colon + 1))));
  }
  return length;
}

size_t onBodyPiece(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t length = size * count;
  transfer->lastActivity = Clock::now();
  transfer->deliverHead();
  if (transfer->stop.stop_requested()) {
    transfer->cancelled = true;
    // Returning a count other than the one given makes libcurl abort the transfer. The flag tells
    // stream() that this was a cancellation and not a write error.
    return 0;
  }
  // A handler that returns false ends the transfer just as a stop does, so stream() reports
  // `cancelled` for both.
  if (*transfer->onBody && !(*transfer->onBody)(std::string_view(data, length))) {
    transfer->cancelled = true;
    return 0;
  }
  return length;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
  auto* transfer = static_cast<Transfer*>(user);
  // libcurl calls this even when nothing moves, so only a changed upload count is activity.
  // Without it, a long upload with no answer yet would run into the idle timeout.
  if (uploaded != transfer->uploaded) {
    transfer->uploaded = uploaded;
    transfer->lastActivity = Clock::now();
  }
  if (transfer->stop.stop_requested()) {
    transfer->cancelled = true;
    // Any nonzero value makes libcurl abort the transfer.
    return 1;
  }
  return 0;
}

// Sees only what libcurl itself reports; stream() settles cancellations, its own timeouts and an
// oversized head before asking here.
TransportFailure failureFor(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return TransportFailure::timedOut;
    case CURLE_GOT_NOTHING:
      return TransportFailure::noResponse;
    case CURLE_OUT_OF_MEMORY:  // how libcurl refuses one header line longer than it holds
      return TransportFailure::tooLarge;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:  // an HTTP/0.9-style reply; the scheme was checked before
      return TransportFailure::notHttp;
    default:
      return TransportFailure::unreachable;
  }
}

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

bool sameHeaderName(std::string_view a, std::string_view b) {
  // The sizes are compared first because this form of std::equal assumes that the second range is
  // at least as long as the first. The casts matter as well: std::tolower is undefined for
  // negative char values.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::optional<std::string> findHeader(const HeaderList& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    // The first match wins when a name occurs more than once.
    if (sameHeaderName(key, name)) return value;
  }
  return std::nullopt;
}

void setHeader(HeaderList& headers, std::string name, std::string value) {
  for (auto& [key, existing] : headers) {
    if (sameHeaderName(key, name)) {
      // The entry keeps its place and the spelling of its name; only the value changes. Later
      // duplicates are left as they are.
      existing = std::move(value);
      return;
    }
  }
  headers.emplace_back(std::move(name), std::move(value));
}

bool hasSendableHeaders(const HeaderList& headers) {
  // CR and LF would end the header line and begin another, and a NUL would cut the line short at
  // c_str(). The explicit length 3 is needed because the NUL would otherwise end the literal too.
  constexpr std::string_view kBreaking("\r\n\0", 3);
  return std::none_of(headers.begin(), headers.end(), [&](const auto& header) {
    return header.first.find_first_of(kBreaking) != std::string::npos ||
           header.second.find_first_of(kBreaking) != std::string::npos;
  });
}

bool HttpTransport::isUsableUrl(const std::string& url) {
  // Both readings must agree that there is a host: libcurl alone would take "http:///api" as
  // the host "api".
  const auto parts = UrlParts::parse(url);
  if (!parts || !parts->hasAuthority || parts->host.empty()) return false;
  initCurlOnce();
  CURLU* parsed = curl_url();
  if (!parsed) return false;
  bool usable = false;
  if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), CURLU_PATH_AS_IS) == CURLUE_OK) {
    // Both start as null so that freeing them is harmless when one of the reads below fails.
    char* scheme = nullptr;
    char* host = nullptr;
    if (curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
      const std::string_view s(scheme);
      usable = (s == "http" || s == "https") && host[0] != '\0';
    }
    curl_free(scheme);
    curl_free(host);
  }
  curl_url_cleanup(parsed);
  return usable;
}

std::optional<TransportFailure> HttpTransport::stream(const HttpRequest& request,
                                                      std::stop_token stop,
                                                      const HeadHandler& onHead,
                                                      const BodyHandler& onBody) {
  initCurlOnce();
  // A stop requested beforehand returns without opening a connection or calling a handler.
  if (stop.stop_requested()) return TransportFailure::cancelled;
  if (!isUsableUrl(request.url)) return TransportFailure::unreachable;
  // Callers check first and say why; this only keeps a forged header off the wire.
  if (!hasSendableHeaders(request.headers)) return TransportFailure::unreachable;

  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  if (!easy || !multi) return TransportFailure::unreachable;

  Transfer transfer;
  transfer.onHead = &onHead;
  transfer.onBody = &onBody;
  transfer.stop = stop;

  CURL* e = easy.get();
  curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // Redirects are not followed: a 3xx answer reaches the handlers with its own status and headers,
  // and the request's headers go to no other host.
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_PATH_AS_IS, 1L);
  // Keeps libcurl from using signals, which do not mix with transfers on several threads.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  // At least 1 ms, since libcurl reads 0 as a wish for its own default timeout.
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(std::max<long long>(1, request.idleTimeout.count())));
  // Behind a proxy the tunnel's own "200 Connection established" would otherwise reach the header
  // callback first and be taken for the router's answer.
  curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeaderLine);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBodyPiece);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, &transfer);
  // Progress is off by default, and without this line onProgress would not be called.
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);

  if (request.method == "GET") {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  } else if (request.method != "POST" || !request.body) {
    // Changes only the method word. A POST with a body needs no entry here because
    // CURLOPT_POSTFIELDS selects POST by itself.
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  if (request.body) {
    // The size is given explicitly, so a body holding NUL bytes goes out whole. libcurl does not
    // copy the data, so request.body must stay unchanged until the transfer ends.
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, request.body->data());
  } else if (request.method == "POST") {
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE, 0L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, "");
  }

  curl_slist* rawList = nullptr;
  for (const auto& [name, value] : request.headers) {
    // curl_slist_append copies the string, so the temporary may go at once.
    rawList = curl_slist_append(rawList, (name + ": " + value).c_str());
  }
  // libcurl's own defaults would add a second accept header or a 100-continue wait.
  if (!findHeader(request.headers, "accept")) rawList = curl_slist_append(rawList, "Accept:");
  rawList = curl_slist_append(rawList, "Expect:");
  // A name with nothing after its colon removes the header. libcurl would otherwise label a posted
  // body as form data when the caller named no type.
  if (!findHeader(request.headers, "content-type")) {
    rawList = curl_slist_append(rawList, "Content-Type:");
  }
  // libcurl keeps only a pointer to the list, so it has to live until the transfer is over.
  std::unique_ptr<curl_slist, ListDeleter> headerList(rawList);
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headerList.get());

  // The callback below is declared after `multi` and so destroyed before it, which means no wakeup
  // reaches a freed handle. curl_multi_wakeup is made to be called from another thread.
  CURLM* m = multi.get();
  curl_multi_add_handle(m, e);
  // Wake the wait below as soon as the caller asks to stop, so a stop never waits for data.
  std::stop_callback wake(stop, [m] { curl_multi_wakeup(m); });

  std::optional<TransportFailure> failure;
  const auto started = Clock::now();
  // Set again here so that the time spent on setup does not count as idle.
  transfer.lastActivity = started;
  for (;;) {
    int running = 0;
    // Does whatever can be done without blocking; the header, body and progress callbacks run
    // inside this call.
    const CURLMcode performed = curl_multi_perform(m, &running);
    if (performed != CURLM_OK) {
      failure = TransportFailure::unreachable;
      break;
    }
    // Looked at before the result, because an abort from a callback also ends the transfer with a
    // libcurl error that would otherwise be reported as unreachable.
    if (transfer.cancelled || stop.stop_requested()) {
      failure = TransportFailure::cancelled;
      break;
    }
    if (running == 0) {
      int left = 0;
      CURLcode result = CURLE_OK;
      while (CURLMsg* message = curl_multi_info_read(m, &left)) {
        if (message->msg == CURLMSG_DONE) result = message->data.result;
      }
      if (result != CURLE_OK) {
        // A refused header line surfaces as a plain write error, which failureFor() would call
        // unreachable, so the flag is asked first.
        failure = transfer.headTooLarge ? TransportFailure::tooLarge : failureFor(result);
      }
      break;
    }
    const auto now = Clock::now();
    const auto idle = now - transfer.lastActivity;
    // Activity pushes the idle limit back but not the deadline: a steady trickle of data keeps the
    // first from expiring, while the second still ends the transfer.
    if (idle >= request.idleTimeout || (request.deadline && now - started >= *request.deadline)) {
      failure = TransportFailure::timedOut;
      break;
    }
    auto remaining =
        std::chrono::duration_cast<std::chrono::milliseconds>(request.idleTimeout - idle);
    if (request.deadline) {
      remaining = std::min(remaining, std::chrono::duration_cast<std::chrono::milliseconds>(
                                          *request.deadline - (now - started)));
    }
    // The cast to milliseconds rounds down, so one is added: 0.4 ms left waits 1 ms instead of
    // spinning on 0. With 30000 ms left the wait is cut to 500, after which the loop checks again.
    const int waitMs = static_cast<int>(std::clamp<long long>(remaining.count() + 1, 1, 500));
    curl_multi_poll(m, nullptr, 0, waitMs, nullptr);
  }
  // The easy handle must leave the multi handle before either is cleaned up; every way out of the
  // loop passes here.
  curl_multi_remove_handle(m, e);
  // Covers an answer that ended without a body or a closing blank line, so success implies that
  // the head was delivered.
  if (!failure) transfer.deliverHead();
  return failure;
}

HttpTransport::Fetched HttpTransport::fetch(const HttpRequest& request, std::stop_token stop) {
  HttpResponse response;
  bool tooLarge = false;
  bool refusalCut = false;
  const auto failure = stream(
      request, stop, [&](const HttpHead& head) { response.head = head; },
      [&](std::string_view piece) {
        // stream() delivers the head before the first piece, so the status is already known here.
        const bool success = response.head.status >= 200 && response.head.status <= 299;
        const std::size_t limit = success ? request.bodyLimit : request.errorBodyLimit;
        // With a limit of 1000 and 900 bytes held, a piece of 100 still fits and one of 101 does
        // not.
        if (piece.size() > limit - std::min(limit, response.body.size())) {
          if (success) {
            tooLarge = true;
          } else {
            // The words of a refusal come first; the rest is not worth waiting for.
            response.body.append(piece.substr(0, limit - response.body.size()));
            refusalCut = true;
          }
          // Makes stream() end with `cancelled`; the two flags record why, so the lines below can
          // tell this from a stop by the caller.
          return false;
        }
        response.body.append(piece);
        return true;
      });
  // Must come before the general failure test, which would report the same event as `cancelled`.
  if (tooLarge) return Fetched{std::nullopt, TransportFailure::tooLarge};
  // A refusal cut at its limit still counts as a response, with its status and the start of its
  // body. If the caller has also asked to stop, the cancellation wins.
  const bool cutOnPurpose =
      refusalCut && failure == TransportFailure::cancelled && !stop.stop_requested();
  if (failure && !cutOnPurpose) return Fetched{std::nullopt, failure};
  return Fetched{std::move(response), std::nullopt};
}

}  // namespace qvn
