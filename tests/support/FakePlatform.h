#pragma once

// A stand-in for the platform and the router: a real HTTP server on 127.0.0.1 with an
// ephemeral port (cpp-httplib), for tests and for trying the application by hand.
//
//   qvn::test::FakePlatform platform;                  // listening once constructed
//   platform.on("GET", "/api/v1/models", FakeResponse::json({{"items", json::array()}}));
//   platform.on("POST", "/v1/chat/completions", [](const RecordedRequest& r) {
//     return FakeResponse::sse({StreamStep::event(R"({"choices":[...]})"),
//                               StreamStep::pause(50ms), StreamStep::cut()});
//   });
//   platform.on("POST", "/v1/chat", FakeResponse::sse({StreamStep::event(first),
//                                                      StreamStep::gate("second"),
//                                                      StreamStep::event(second)}));
//   ... look at the state after the first event ...; platform.openGate("second");
//   ... point a client at platform.baseUrl() ...
//   auto seen = platform.requestsTo("GET", "/api/v1/models");
//
// Routes are matched on the method and the raw path of the request target (the text before
// "?", percent escapes kept as sent), so a test sees exactly which path left the client. A
// request that matches no route is recorded too and answered 404 with {"detail": "Not found"}.
// Every request is recorded before it is answered.

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace qvn::test {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct RecordedRequest {
  std::string method;
  std::string target;  // raw request target as sent: path and query, escapes untouched
  std::string path;    // the target before "?"
  std::string query;   // the target after "?", without it; empty when there is none
  Headers headers;     // names as sent, ordered by name (the server keeps no arrival order)
  std::string body;

  // First value of the header, compared without regard to letter case; empty when absent.
  std::string header(std::string_view name) const;
  bool hasHeader(std::string_view name) const;
  size_t headerCount(std::string_view name) const;
  // The decoded value of one query parameter; none when absent.
  std::optional<std::string> queryParam(std::string_view name) const;
  // The body parsed as JSON; a discarded value when it does not parse.
  nlohmann::json json() const;
};

// One step of a scripted streamed answer.
struct StreamStep {
  enum class Kind { send, pause, cut, silence, endless, gate };
  Kind kind = Kind::send;
  std::string bytes;                   // send: written as one chunk; gate: the gate's name
  std::chrono::milliseconds delay{0};  // send: waited before writing; pause: the wait

  // Raw bytes, written as they are, after an optional wait.
  static StreamStep chunk(std::string bytes, std::chrono::milliseconds delayBefore = {});
  // One server-sent event: "data: <payload>\n\n".
  static StreamStep event(std::string_view payload, std::chrono::milliseconds delayBefore = {});
  static StreamStep pause(std::chrono::milliseconds wait);
  // Drops the connection without ending the body, as a lost network would.
  static StreamStep cut();
  // Sends nothing more and keeps the connection open until the client leaves or the
  // server stops.
  static StreamStep silence();
  // A hostile peer: writes `bytes` again and again, waiting `between` before each, until the
  // client leaves or the server stops. One byte each second drips; a line without LF, "data:"
  // lines without a blank line or comment lines sent fast grow without end.
  static StreamStep endless(std::string bytes, std::chrono::milliseconds between = {});
  // Holds the stream here until the test opens the gate of this name (FakePlatform::openGate),
  // so a test can look at what the client shows between two steps however slow the machine is,
  // instead of guessing how long a pause covers it. A stream held when the server stops ends
  // as a cut one.
  static StreamStep gate(std::string name);
};

struct FakeResponse {
  int status = 200;
  Headers headers;
  std::string contentType = "application/json";
  std::string body;
  // Waited before the head is sent: a slow answer. Ends early when the server stops.
  std::chrono::milliseconds delay{0};
  // When true the body is ignored and `steps` are written one after another as a chunked body.
  bool streamed = false;
  std::vector<StreamStep> steps;

  static FakeResponse json(const nlohmann::json& value, int status = 200);
  static FakeResponse text(std::string body, std::string contentType = "text/plain",
                           int status = 200);
  static FakeResponse empty(int status = 204);
  // A server-sent event stream (content type "text/event-stream").
  static FakeResponse sse(std::vector<StreamStep> steps, int status = 200);
  // Any body written step by step as a chunked body, e.g. an endless JSON answer.
  static FakeResponse chunked(std::vector<StreamStep> steps,
                              std::string contentType = "application/json", int status = 200);

  FakeResponse& withHeader(std::string name, std::string value);
  FakeResponse& after(std::chrono::milliseconds wait);
};

class FakePlatform {
 public:
  using Handler = std::function<FakeResponse(const RecordedRequest&)>;

  // Binds 127.0.0.1 on `port` (0 picks a free one) and starts serving at once.
  explicit FakePlatform(int port = 0);
  ~FakePlatform();
  FakePlatform(const FakePlatform&) = delete;
  FakePlatform& operator=(const FakePlatform&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>", without a trailing slash.
  std::string baseUrl() const;

  // Scripts the answer to one method and raw path; a later call for the same pair replaces it.
  void on(std::string method, std::string path, Handler handler);
  void on(std::string method, std::string path, FakeResponse response);
  // Answers the listed responses in turn; the last one repeats.
  void onSequence(std::string method, std::string path, std::vector<FakeResponse> responses);
  void clearRoutes();

  // Every request so far, in arrival order.
  std::vector<RecordedRequest> requests() const;
  std::vector<RecordedRequest> requestsTo(std::string_view method, std::string_view path) const;
  // Blocks until at least `count` requests arrived or `timeout` passed; true when they did.
  bool waitForRequests(size_t count, std::chrono::milliseconds timeout) const;
  void clearRequests();

  // Lets every stream held at the gate `name` go on; later streams pass it without stopping.
  void openGate(const std::string& name);

  // A believable workspace under `prefix` ("/api/v1" by default) plus the router's chat at the
  // root: device flow approved after one pending poll, key check, models, 30 days of usage,
  // a request log, conversations with turns, memory, feedback, activity upload and a chat
  // answer streamed word by word with a routing decision. Any bearer key is accepted except
  // an empty one.
  void serveDemoWorkspace(const std::string& prefix = "/api/v1");

 private:
  struct Route {
    Handler handler;
  };

  FakeResponse answer(const RecordedRequest& request);
  // Sleeps up to `wait`; false when the server is stopping.
  bool sleepFor(std::chrono::milliseconds wait) const;
  // Waits until the gate is open; false when the server is stopping.
  bool passGate(const std::string& name) const;

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool stopping_ = false;
  std::map<std::pair<std::string, std::string>, Route> routes_;
  std::vector<RecordedRequest> requests_;
  std::set<std::string> openGates_;
};

}  // namespace qvn::test
