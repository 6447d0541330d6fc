// The router's streamed chat completions.

#include <algorithm>

#include "qvnkit/client/ChatStreamReader.h"
#include "qvnkit/client/PlatformClient.h"
#include "qvnkit/core/JsonRead.h"

namespace qvn {

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Builds the request body; the router's own options sit under "qvn", beside the usual chat
// completion fields.
json chatBody(const std::vector<ChatMessage>& messages, const Objective& objective,
              const std::optional<ConversationRef>& conversation) {
  // Made an array from the start, so that no messages give [] and not null.
  json list = json::array();
  for (const ChatMessage& message : messages) list.push_back(json(message));
  json product = {
      {"objective",
       {{"quality", objective.quality}, {"cost", objective.cost}, {"latency", objective.latency}}}};
  // Three cases: no reference leaves both keys out, a reference without an id sends only
  // "conversation": true to start a new one, and one with an id sends both to continue it.
  if (conversation) {
    product["conversation"] = true;
    if (conversation->id) product["conversation_id"] = *conversation->id;
  }
  return {{"model", "auto"}, {"stream", true}, {"messages", list}, {"qvn", product}};
}

// The router's words for a refused request: "detail", or "detail"."message".
std::string refusalMessage(const std::string& body, int status) {
  // An unreadable body, such as one cut off in mid-document, becomes null and ends in the plain
  // text with the status. A body of {"detail": {"message": "No credit"}} gives "No credit".
  const json value = readJson(body).value_or(json());
  if (value.is_object()) {
    if (const auto detail = value.find("detail"); detail != value.end()) {
      if (detail->is_string()) return detail->get<std::string>();
      if (detail->is_object()) {
        const auto message = detail->find("message");
        if (message != detail->end() && message->is_string()) return message->get<std::string>();
      }
    }
  }
  return "The router answered " + std::to_string(status) + ".";
}

}  // namespace

std::unique_ptr<ChatStream> PlatformClient::chat(std::vector<ChatMessage> messages,
                                                 Objective objective,
                                                 std::optional<ConversationRef> conversation,
                                                 ChatStream::Notify notify) const {
  // The stream keeps its own copy of the client: callers drop theirs as soon as it is made.
  auto body = [client = *this, messages = std::move(messages), objective,
               conversation = std::move(conversation)](
                  std::stop_token stop, const std::function<void(ChatEvent &&)>& emit) {
    // Runs later, when the stream calls it, so everything it uses is captured by value.
    return client.streamChat(messages, objective, conversation, stop, emit);
  };
  return std::unique_ptr<ChatStream>(
      new ChatStream(std::move(body), std::move(notify), options_.stop));
}

// Returns no value only when the answer was read to its end and finished. Events already passed to
// `emit` are not taken back when an error follows.
std::optional<PlatformError> PlatformClient::streamChat(
    const std::vector<ChatMessage>& messages, const Objective& objective,
    const std::optional<ConversationRef>& conversation, std::stop_token stop,
    const std::function<void(ChatEvent&&)>& emit) const {
  // The chat endpoint sits at the root of the router address, never under the API prefix.
  const std::string address =
      trimmingTrailingSlashes(settings_.platformUrl) + "/v1/chat/completions";
  if (!HttpTransport::isUsableUrl(address)) return unusableAddress();

  HttpRequest built;
  try {
    // The idle time-out is the long one for answers, and no deadline is set, so an answer may run
    // on as long as bytes keep coming.
    built = request(address, "POST", chatBody(messages, objective, conversation),
                    /*authed=*/true, options_.answerTimeout);
  } catch (const json::exception& error) {
    return PlatformError::local(PlatformError::Code::api, error.what());
  }
  if (!hasSendableHeaders(built.headers)) return unsendableHeader();
  // One accept header, and it asks for the event stream.
  for (auto& [name, value] : built.headers) {
    // The exact comparison is enough because request() writes this name in lower case.
    if (name == "accept") value = "text/event-stream";
  }

  // Started before the transfer, so the time given to finish() includes connecting and waiting for
  // the first byte. The steady clock is not moved by changes of the system time.
  const auto started = Clock::now();
  // Filled only by a 2xx head. From then on its presence decides whether bytes are events or the
  // words of a refusal.
  std::optional<ChatStreamReader> reader;
  std::optional<PlatformError> refused;
  std::string refusedBody;
  int status = 0;
  std::optional<std::string> requestId;
  bool refusalCut = false;

  const auto failure = HttpTransport::stream(
      built, stop,
      [&](const HttpHead& head) {
        status = head.status;
        requestId = findHeader(head.headers, "X-Request-Id");
        if (!requestId) requestId = findHeader(head.headers, "X-QVN-Request-Id");
        if (status < 200 || status > 299) return;
        reader.emplace(ChatStreamReader::Head{requestId, findHeader(head.headers, "X-QVN-Trace-Id"),
                                              findHeader(head.headers, "X-QVN-Target")},
                       emit);
        reader->start();
      },
      [&](std::string_view bytes) {
        if (reader) {
          reader->feed(bytes);
          // Returning false ends the transfer as cancelled; the reader remembers the real reason,
          // which is looked up below.
          return !reader->overflowed();
        }
        // The words of a refusal come first; the rest is not worth waiting for.
        const std::size_t room =
            built.errorBodyLimit - std::min(built.errorBodyLimit, refusedBody.size());
        // With a limit of 16384 and 16000 bytes held, a piece of 1000 adds its first 384 and the
        // transfer stops.
        if (bytes.size() > room) {
          refusedBody.append(bytes.substr(0, room));
          refusalCut = true;
          return false;
        }
        refusedBody.append(bytes);
        return true;
      });

  const bool stopped = stop.stop_requested();
  // The reader's limits come before `failure`, since a stop on overflow arrives there as a mere
  // cancellation. The two specific reasons precede the general one. If the caller asked to stop,
  // that wins and is reported as cancelled.
  if (reader && reader->answerTooLong() && !stopped) return answerTooLong();
  if (reader && reader->streamTooLarge() && !stopped) return streamTooLarge();
  if (reader && reader->overflowed() && !stopped) {
    return PlatformError::fromTransport(TransportFailure::tooLarge, "The router");
  }
  // Tells the cancellation caused by cutting the refusal from one the caller asked for. Only the
  // first goes on to report the router's words.
  const bool cutOnPurpose = refusalCut && failure == TransportFailure::cancelled && !stopped;
  if (failure && !cutOnPurpose) return PlatformError::fromTransport(*failure, "The router");
  if (!reader) {
    return PlatformError::forStatus(status, refusalMessage(refusedBody, status), requestId);
  }
  // Asked again because a stop may have come after the first look; a stopped answer must not be
  // finished as a complete one.
  if (stop.stop_requested()) return PlatformError::fromTransport(TransportFailure::cancelled);
  const double elapsedMs =
      std::chrono::duration<double, std::milli>(Clock::now() - started).count();
  reader->finish(elapsedMs);
  return std::nullopt;
}

}  // namespace qvn
