/*
 * Runs scripted HTTP answers on a local httplib server and keeps a record of what clients sent. A
 * request is turned into a RecordedRequest, stored, matched to a route's handler, and the
 * FakeResponse that comes back is written out whole or step by step. Server threads and test
 * threads share the routes, the records, the open gates and the stopping flag, guarded by one
 * mutex. One condition variable announces changes to them, so delays, gates and waits for requests
 * can end as soon as something happens. Shutdown relies on this to free answers that are still
 * held.
 */
#include "support/FakePlatform.h"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace qvn::test {

namespace {

// Sizes are compared first because std::equal reads as many characters from b as a has. The casts
// matter too: std::tolower is undefined for a negative char, which a byte above 127 can be.
bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Headers that cpp-httplib adds to a request itself; they never came from the client.
bool isServerAdded(std::string_view name) {
  return sameName(name, "REMOTE_ADDR") || sameName(name, "REMOTE_PORT") ||
         sameName(name, "LOCAL_ADDR") || sameName(name, "LOCAL_PORT");
}

RecordedRequest record(const httplib::Request& request) {
  RecordedRequest recorded;
  recorded.method = request.method;
  recorded.target = request.target;
  // For "/v1/models?limit=5" the mark is at 10, giving path "/v1/models" and query "limit=5".
  // Without a mark, find returns npos, substr takes the whole target as the path, and the query
  // stays empty.
  const size_t question = request.target.find('?');
  recorded.path = request.target.substr(0, question);
  if (question != std::string::npos) recorded.query = request.target.substr(question + 1);
  for (const auto& [name, value] : request.headers) {
    if (!isServerAdded(name)) recorded.headers.emplace_back(name, value);
  }
  recorded.body = request.body;
  return recorded;
}

// Upper bound of a silence step, so that a stream nobody ends does not hold its server thread for
// ever.
constexpr auto kLongestSilence = std::chrono::minutes(10);

}  // namespace

std::string RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (sameName(key, name)) return value;
  }
  return {};
}

bool RecordedRequest::hasHeader(std::string_view name) const {
  return headerCount(name) > 0;
}

// Counts repeated headers, which header() hides by returning just the first value.
size_t RecordedRequest::headerCount(std::string_view name) const {
  return static_cast<size_t>(std::count_if(headers.begin(), headers.end(), [&](const auto& entry) {
    return sameName(entry.first, name);
  }));
}

// Parses the stored raw query on each call; the parser also undoes the percent escapes, while
// `query` itself stays as sent.
std::optional<std::string> RecordedRequest::queryParam(std::string_view name) const {
  httplib::Params params;
  httplib::detail::parse_query_text(query, params);
  const auto found = params.find(std::string(name));
  if (found == params.end()) return std::nullopt;
  return found->second;
}

nlohmann::json RecordedRequest::json() const {
  return nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
}

StreamStep StreamStep::chunk(std::string bytes, std::chrono::milliseconds delayBefore) {
  return StreamStep{Kind::send, std::move(bytes), delayBefore};
}

StreamStep StreamStep::event(std::string_view payload, std::chrono::milliseconds delayBefore) {
  return chunk("data: " + std::string(payload) + "\n\n", delayBefore);
}

StreamStep StreamStep::pause(std::chrono::milliseconds wait) {
  return StreamStep{Kind::pause, {}, wait};
}

StreamStep StreamStep::cut() {
  return StreamStep{Kind::cut, {}, {}};
}

StreamStep StreamStep::silence() {
  return StreamStep{Kind::silence, {}, {}};
}

// The delay field serves here as the gap before each repeated write.
StreamStep StreamStep::endless(std::string bytes, std::chrono::milliseconds between) {
  return StreamStep{Kind::endless, std::move(bytes), between};
}

StreamStep StreamStep::gate(std::string name) {
  return StreamStep{Kind::gate, std::move(name), {}};
}

FakeResponse FakeResponse::json(const nlohmann::json& value, int status) {
  FakeResponse response;
  response.status = status;
  response.body = value.dump();
  return response;
}

FakeResponse FakeResponse::text(std::string body, std::string contentType, int status) {
  FakeResponse response;
  response.status = status;
  response.contentType = std::move(contentType);
  response.body = std::move(body);
  return response;
}

// Clearing the default content type matters: with body and type both empty, the server callback
// sets no content at all.
FakeResponse FakeResponse::empty(int status) {
  FakeResponse response;
  response.status = status;
  response.contentType.clear();
  return response;
}

FakeResponse FakeResponse::sse(std::vector<StreamStep> steps, int status) {
  FakeResponse response;
  response.status = status;
  response.contentType = "text/event-stream";
  response.streamed = true;
  response.steps = std::move(steps);
  return response;
}

FakeResponse FakeResponse::chunked(std::vector<StreamStep> steps, std::string contentType,
                                   int status) {
  FakeResponse response = sse(std::move(steps), status);
  response.contentType = std::move(contentType);
  return response;
}

// Returns the object itself so calls can be chained. On a temporary, copy the result within the
// same expression; a reference kept to it would dangle.
FakeResponse& FakeResponse::withHeader(std::string name, std::string value) {
  headers.emplace_back(std::move(name), std::move(value));
  return *this;
}

FakeResponse& FakeResponse::after(std::chrono::milliseconds wait) {
  delay = wait;
  return *this;
}

// The callback runs on the server's threads, so it touches shared state only through answer(),
// sleepFor(), passGate() or the mutex.
FakePlatform::FakePlatform(int port) : server_(std::make_unique<httplib::Server>()) {
  auto serve = [this](const httplib::Request& request, httplib::Response& response) {
    RecordedRequest recorded = record(request);
    FakeResponse scripted;
    try {
      // A handler's exception becomes a 500 whose detail carries its message, so the client side
      // of a test can see it.
      scripted = answer(recorded);
    } catch (const std::exception& error) {
      scripted = FakeResponse::json({{"detail", error.what()}}, 500);
    }
    if (scripted.delay.count() > 0 && !sleepFor(scripted.delay)) {
      response.status = 503;
      return;
    }
    response.status = scripted.status;
    for (const auto& [name, value] : scripted.headers) response.set_header(name, value);
    if (!scripted.streamed) {
      if (!scripted.body.empty() || !scripted.contentType.empty()) {
        response.set_content(scripted.body, scripted.contentType.c_str());
      }
      return;
    }
    // The provider runs after this callback has returned and `scripted` is gone, so the steps live
    // in a shared pointer that the copyable lambda holds.
    auto steps = std::make_shared<std::vector<StreamStep>>(std::move(scripted.steps));
    response.set_chunked_content_provider(
        scripted.contentType, [this, steps](size_t, httplib::DataSink& sink) {
          // One call plays the whole script. Returning false drops the connection with the body
          // unfinished; only running through every step reaches done(), which ends the body
          // properly.
          for (const StreamStep& step : *steps) {
            switch (step.kind) {
              case StreamStep::Kind::send:
                if (step.delay.count() > 0 && !sleepFor(step.delay)) return false;
                // Empty bytes are skipped because a zero-length chunk marks the end of a chunked
                // body; such a step only waits.
                if (!step.bytes.empty() && !sink.write(step.bytes.data(), step.bytes.size())) {
                  return false;
                }
                break;
              case StreamStep::Kind::pause:
                if (!sleepFor(step.delay)) return false;
                break;
              case StreamStep::Kind::cut:
                return false;
              case StreamStep::Kind::gate:
                if (!passGate(step.bytes)) return false;
                break;
              case StreamStep::Kind::silence:
                sleepFor(std::chrono::duration_cast<std::chrono::milliseconds>(kLongestSilence));
                return false;
              case StreamStep::Kind::endless:
                for (;;) {
                  if (step.delay.count() > 0 && !sleepFor(step.delay)) return false;
                  if (!sink.is_writable() || !sink.write(step.bytes.data(), step.bytes.size())) {
                    return false;
                  }
                  // With no delay, sleepFor() is never called, so the flag must be checked here or
                  // a fast endless stream would outlive a stop. The lock lasts to the end of the
                  // round and is not held while writing.
                  std::lock_guard lock(mutex_);
                  if (stopping_) return false;
                }
            }
          }
          sink.done();
          return true;
        });
  };
  server_->Get(".*", serve);
  server_->Post(".*", serve);
  server_->Put(".*", serve);
  server_->Patch(".*", serve);
  server_->Delete(".*", serve);
  server_->Options(".*", serve);

  // A port another server holds is refused, not shared: the library's default lets a second
  // server listen on it too, and requests would reach either.
  server_->set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  });
  // Binding happens before the thread starts, so the port is known and a failure is thrown from
  // the constructor.
  port_ = port == 0 ? server_->bind_to_any_port("127.0.0.1")
                    : (server_->bind_to_port("127.0.0.1", port) ? port : -1);
  if (port_ <= 0) throw std::runtime_error("the fake platform could not bind 127.0.0.1");
  // The constructor waits until the server runs, because stop() acts on a running server;
  // destroying the object earlier could leave the join waiting.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The order matters: the flag is set and waiters are woken first, since the listening thread ends
// only after answers in progress do, and one held at a gate would block the join. Setting the flag
// under the mutex keeps a thread about to wait from missing the wake-up.
FakePlatform::~FakePlatform() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string FakePlatform::baseUrl() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

void FakePlatform::on(std::string method, std::string path, Handler handler) {
  std::lock_guard lock(mutex_);
  routes_[{std::move(method), std::move(path)}] = Route{std::move(handler)};
}

// The lambda returns a fresh copy for each request, so the callback can move the steps out without
// emptying the route.
void FakePlatform::on(std::string method, std::string path, FakeResponse response) {
  on(std::move(method), std::move(path),
     [response = std::move(response)](const RecordedRequest&) { return response; });
}

// Handlers are copied for each request, so the position is shared through a pointer, with its own
// mutex for parallel requests. With two responses the indexes run 0, 1, 1 and so on. Refusing an
// empty list keeps size() - 1 from wrapping around.
void FakePlatform::onSequence(std::string method, std::string path,
                              std::vector<FakeResponse> responses) {
  if (responses.empty()) throw std::invalid_argument("a sequence needs at least one response");
  auto state = std::make_shared<std::pair<std::mutex, size_t>>();
  on(std::move(method), std::move(path),
     [state, responses = std::move(responses)](const RecordedRequest&) {
       std::lock_guard lock(state->first);
       const size_t index = std::min(state->second++, responses.size() - 1);
       return responses[index];
     });
}

void FakePlatform::clearRoutes() {
  std::lock_guard lock(mutex_);
  routes_.clear();
}

std::vector<RecordedRequest> FakePlatform::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<RecordedRequest> FakePlatform::requestsTo(std::string_view method,
                                                      std::string_view path) const {
  std::lock_guard lock(mutex_);
  std::vector<RecordedRequest> matching;
  for (const auto& request : requests_) {
    if (request.method == method && request.path == path) matching.push_back(request);
  }
  return matching;
}

// Counts the requests recorded since the last clearRequests(). A counted request may still be
// waiting for its answer.
bool FakePlatform::waitForRequests(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

void FakePlatform::clearRequests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

// Names are never removed from the set, so a gate may be opened before any stream reaches it.
void FakePlatform::openGate(const std::string& name) {
  {
    std::lock_guard lock(mutex_);
    openGates_.insert(name);
  }
  changed_.notify_all();
}

// The handler is copied under the lock but called after it is released: the mutex is not
// recursive, so a handler that calls requests() or openGate() would otherwise deadlock. A request
// already past the lookup keeps its handler when the route is replaced.
FakeResponse FakePlatform::answer(const RecordedRequest& request) {
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    const auto found = routes_.find({request.method, request.path});
    if (found != routes_.end()) handler = found->second.handler;
  }
  changed_.notify_all();
  if (!handler) return FakeResponse::json({{"detail", "Not found"}}, 404);
  return handler(request);
}

// Other changes also wake this wait, but the predicate sends it back to sleep until the time is up
// or the server stops. wait_for returns the predicate's value, hence the negation.
bool FakePlatform::sleepFor(std::chrono::milliseconds wait) const {
  std::unique_lock lock(mutex_);
  return !changed_.wait_for(lock, wait, [this] { return stopping_; });
}

// Has no time limit: a gate that is never opened holds its stream until the server stops. Stopping
// wins even when the gate is open.
bool FakePlatform::passGate(const std::string& name) const {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return stopping_ || openGates_.count(name) > 0; });
  return !stopping_;
}

}  // namespace qvn::test
