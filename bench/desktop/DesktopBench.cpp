// qvn_desktop_bench: what the whole application costs as a person meets it. It starts the real
// quorvane binary on the X desktop it runs in (scripts/bench-desktop gives it Xvfb, a compositor,
// the accessibility bus, a window manager and a tray host), signed in to the fake platform that
// runs inside this process, and drives it with synthetic keys as a person would: idle with the
// bar closed (nothing in front, then xterm in front) and open and with the main window open, the
// writing assistant watching our GTK field application, the hotkey to a viewable bar, keystrokes,
// streamed answers, Return to the request on the wire, start to tray icon and the first check of a
// long text. CPU time comes from `perf stat` (or /proc without perf); every figure is the median of
// several runs.
//
//   qvn_desktop_bench [--runs N] [--idle SECONDS] [--parts start,session,opens,check] [--app PATH]
//                     [--gtk-field-app PATH]

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <atspi/atspi.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DesktopBenchCpu.h"
#include "DesktopBenchX.h"
#include "app/assistant/CachedSpellEngine.h"
#include "app/assistant/CheckWorker.h"
#include "app/assistant/SystemSpell.h"
#include "desktop/spell/EnchantSpellEngine.h"
#include "support/FakePlatform.h"
#include "support/Prose.h"

namespace {

using namespace std::chrono_literals;
using qvn::bench::BenchClock;
using qvn::bench::CpuMeter;
using qvn::bench::CpuUse;
using qvn::bench::prose;
using qvn::bench::XSession;
using qvn::test::FakePlatform;
using qvn::test::FakeResponse;
using qvn::test::RecordedRequest;
using qvn::test::StreamStep;

// X keysyms, the values XSession::press and grabbedByOther take for a key. For Latin letters the
// keysym equals the character code, which is why later calls can pass 'a' or 'n' straight.
constexpr std::uint32_t kCtrl = 0xffe3;
constexpr std::uint32_t kShift = 0xffe1;
constexpr std::uint32_t kSpace = 0x20;
constexpr std::uint32_t kReturn = 0xff0d;
constexpr std::uint32_t kEscape = 0xff1b;
constexpr std::uint32_t kBackSpace = 0xff08;
// The bar is recognised by this exact window title together with its process id, in openBar and in
// session. The wait for the main window uses it the other way round, to leave the bar out.
const std::string kBarName = "Quorvane command bar";

// What main reads from the command line. The defaults are the figures a plain run uses: three
// runs, and idle stretches of eight seconds.
struct Options {
  int runs = 3;
  std::chrono::milliseconds idle{8000};
  // Which parts run: start (start to tray icon, first open), session, check (first check); opens
  // is the session's hotkey rows alone.
  QStringList parts{QStringLiteral("start"), QStringLiteral("session"), QStringLiteral("check")};
  // Both paths come from macros the build must define as string literals; --app and
  // --gtk-field-app replace them.
  QString app = QStringLiteral(QVN_APP);
  QString gtkApp = QStringLiteral(QVN_GTK_FIELD_APP);
};

// Takes its values by copy because it sorts them. An odd count gives the middle value and an even
// one the mean of the middle two: {3, 1, 2} gives 2 and {4, 1, 3, 2} gives 2.5. An empty list
// gives 0, so a caller that must tell "nothing measured" from zero tests for emptiness first.
double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Counts the calling thread alone, so work done by the platform's side of this process stays out.
// Only the difference between two readings means anything, and both must be taken on the same
// thread.
double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double ms(BenchClock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// The attribute makes the compiler check the arguments against the pattern. It needs this separate
// declaration, since it may not follow the parameter list of a definition.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...) {
  // vsnprintf cuts a longer text to 511 characters and still ends it with a zero, so a row can be
  // shortened but the buffer cannot overflow.
  char buffer[512];
  va_list arguments;
  va_start(arguments, pattern);
  std::vsnprintf(buffer, sizeof buffer, pattern, arguments);
  va_end(arguments);
  return buffer;
}

// The figures as they come, and the table at the end.
struct Report {
  // The goal is text for the reader of the table. Nothing here compares it with the value.
  struct Row {
    std::string measure, goal, value;
  };
  std::vector<Row> rows;
  // Prints and flushes the figure at once, so a long run shows its progress and keeps what it has
  // measured if it is stopped. The printing has to come before the moves, which empty the strings.
  void add(std::string measure, std::string goal, std::string value) {
    std::printf("  %-58s %s\n", measure.c_str(), value.c_str());
    std::fflush(stdout);
    rows.push_back({std::move(measure), std::move(goal), std::move(value)});
  }
  void print() const {
    std::printf("\n| measure | goal | measured (median) |\n|---|---|---|\n");
    for (const Row& row : rows) {
      std::printf("| %s | %s | %s |\n", row.measure.c_str(), row.goal.c_str(), row.value.c_str());
    }
  }
};

void note(const std::string& line) {
  std::printf("# %s\n", line.c_str());
  std::fflush(stdout);
}

// The chat route as the benchmark scripts it: each answer is a list of pieces streamed with a
// gap, ending in a marker the benchmark looks for in the saved history.
class ChatScript {
 public:
  // Sets up the next answer and forgets when the last request came, so it must be called before
  // the keys that send the question. Otherwise arrived() could report the earlier question's time.
  void set(std::vector<std::string> pieces, std::chrono::milliseconds gap, std::string marker) {
    std::lock_guard lock(mutex_);
    pieces_ = std::move(pieces);
    gap_ = gap;
    marker_ = std::move(marker);
    arrived_.reset();
  }
  // Empty until a request has come in since the last set(). The waits in the benchmark sleep
  // without turning an event loop, so requests are answered on another thread and the lock is
  // needed even for this read.
  std::optional<BenchClock::time_point> arrived() const {
    std::lock_guard lock(mutex_);
    return arrived_;
  }
  FakeResponse answer(const RecordedRequest&) {
    // Taken before the lock, so that waiting for the mutex does not count as time on the way to
    // the wire.
    const auto now = BenchClock::now();
    std::lock_guard lock(mutex_);
    // Only the first request after set() counts. A further request to the same route gets the same
    // answer but does not move the time.
    if (!arrived_) arrived_ = now;
    std::vector<StreamStep> steps;
    for (const std::string& piece : pieces_) {
      steps.push_back(StreamStep::event(
          nlohmann::json{{"choices", nlohmann::json::array({{{"delta", {{"content", piece}}}}})}}
              .dump(),
          gap_));
    }
    // The marker is the last piece of text, sent without a gap. Once it stands in the saved
    // history, the pieces before it have been streamed too.
    steps.push_back(StreamStep::event(
        nlohmann::json{{"choices", nlohmann::json::array({{{"delta", {{"content", marker_}}}}})}}
            .dump()));
    nlohmann::json meta = {{"request_id", "req_bench"}, {"target", "swift-mini"},
                           {"confidence", 0.9},         {"cost_usd", 0.0006},
                           {"latency_ms", 600},         {"fallback", false},
                           {"provider", "Northwind"}};
    steps.push_back(StreamStep::event(nlohmann::json{{"quorvane", meta}}.dump()));
    steps.push_back(StreamStep::event("[DONE]"));
    return FakeResponse::sse(std::move(steps));
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> pieces_{"Hello."};
  std::chrono::milliseconds gap_{0};
  std::string marker_ = " [end]";
  std::optional<BenchClock::time_point> arrived_;
};

// One quorvane process with its own support folder.
class App {
 public:
  // The support folder must exist by now, because the log of standard error is opened inside it;
  // writeSupport creates it. Settings and key must also be written before start().
  App(const QString& program, const QString& support, const QString& diag)
      : program_(program), support_(support) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QVN_MAC_SUPPORT_DIR"), support);
    environment.insert(QStringLiteral("QVN_MAC_NO_KEYCHAIN"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QVN_MAC_UPDATE_URL"), QStringLiteral("off"));
    environment.insert(QStringLiteral("QVN_MAC_QUIET_START"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QVN_MAC_DIAG_FILE"), diag);
    // An inherited platform choice such as "offscreen" would keep the application off the X
    // desktop, where no window or key press could reach it.
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment_ = environment;
    process_.setProcessEnvironment(environment);
    process_.setProgram(program);
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.setStandardErrorFile(QDir(support).filePath(QStringLiteral("stderr.log")));
  }
  ~App() { stop(); }

  void start() { process_.start(); }
  pid_t pid() const { return static_cast<pid_t>(process_.processId()); }
  bool running() const { return process_.state() == QProcess::Running; }
  // Asks politely first and kills after five seconds. It returns at once when the process has
  // already ended, so the destructor may follow an explicit stop(), and an early return from a
  // measuring method still ends the application.
  void stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) process_.kill();
    process_.waitForFinished(2000);
  }
  // A second launch with these arguments, which hands them to this one.
  void launchAgain(const QStringList& arguments) {
    // It runs with the same environment and so the same support folder as the first process. The
    // call blocks for up to ten seconds; a process still running then is killed as the QProcess
    // goes out of scope.
    QProcess second;
    second.setProcessEnvironment(environment_);
    second.start(program_, arguments);
    second.waitForFinished(10000);
  }

 private:
  QString program_;
  QString support_;
  QProcessEnvironment environment_;
  QProcess process_;
};

// Our GTK field application.
class GtkField {
 public:
  // Starts the program with the text in its field and blocks until it prints the line "ready", for
  // at most 15 seconds. If that line never comes, ready() stays false and the caller decides what
  // to skip.
  GtkField(const QString& program, const std::string& text) {
    process_.setProgram(program);
    process_.setArguments(
        {QStringLiteral("--multiline"), QStringLiteral("--text"), QString::fromStdString(text)});
    process_.start();
    const auto end = BenchClock::now() + 15s;
    while (BenchClock::now() < end) {
      // No event loop runs here, so this call is what moves the program's output into the QProcess
      // buffer. canReadLine then holds back a line of which only a part has arrived.
      process_.waitForReadyRead(100);
      while (process_.canReadLine()) {
        const QByteArray line = process_.readLine().trimmed();
        if (line == "ready") ready_ = true;
      }
      if (ready_) break;
    }
  }
  ~GtkField() {
    // The program is asked to leave through its standard input. The wait that follows also pushes
    // the buffered bytes out, and a process still there after three seconds is killed.
    process_.write("quit\n");
    if (!process_.waitForFinished(3000)) process_.kill();
    process_.waitForFinished(1000);
  }
  bool ready() const { return ready_; }
  pid_t pid() const { return static_cast<pid_t>(process_.processId()); }

 private:
  QProcess process_;
  bool ready_ = false;
};

// xterm in front: a window of another application with nothing the accessibility bus reports as
// focused. None when xterm is not installed.
class Terminal {
 public:
  // shown() becomes true only once a window with the process's id and the title given here is
  // found. With xterm missing, not starting, or showing no window within ten seconds it stays
  // false, and the caller leaves its row out.
  explicit Terminal(XSession& x) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xterm"));
    if (program.isEmpty()) return;
    process_.setProgram(program);
    process_.setArguments({QStringLiteral("-title"), QStringLiteral("bench terminal")});
    process_.start();
    if (!process_.waitForStarted(5000)) return;
    const auto end = BenchClock::now() + 10s;
    while (BenchClock::now() < end && !shown_) {
      shown_ = x.findWindow(static_cast<std::int32_t>(process_.processId()), "bench terminal")
                   .has_value();
      if (!shown_) std::this_thread::sleep_for(50ms);
    }
  }
  // Closing xterm is part of the measurement too: session() goes on to measure the desktop as it
  // is after the front window has gone.
  ~Terminal() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(3000)) process_.kill();
    process_.waitForFinished(1000);
  }
  bool shown() const { return shown_; }

 private:
  QProcess process_;
  bool shown_ = false;
};

// A file that cannot be opened reads as empty. Callers poll for a word in a log or history that
// may not exist yet, and simply find no match until it does.
std::string readFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().toStdString();
}

// Polls by sleeping, so Qt events of this process are not handled meanwhile. The condition is
// tried once more after the deadline, so a change during the last sleep still counts, and a limit
// of zero still gives one try.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit,
               std::chrono::milliseconds step = 20ms) {
  const auto end = BenchClock::now() + limit;
  while (BenchClock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(step);
  }
  return condition();
}

// The application's own CPU time so far, in clock ticks turned into milliseconds.
double cpuSoFar(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The program's name stands in brackets and may itself hold spaces or brackets, so the fields
  // are counted from the last closing one. The text after it begins with the third field of the
  // line.
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(stat.substr(close + 2));
  std::vector<std::string> values;
  std::string value;
  while (fields >> value) values.push_back(value);
  // Index 0 is field 3, so indexes 11 and 12 are fields 14 and 15, the user and system time in
  // ticks. With 100 ticks a second, 7 and 3 ticks give 10 * 1000 / 100 = 100 ms. A process that
  // has gone has no such file and gives 0.
  if (values.size() < 13) return 0;
  return (std::strtod(values[11].c_str(), nullptr) + std::strtod(values[12].c_str(), nullptr)) *
         1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Waits until the process has used less than a tick of CPU over a few quiet stretches.
void waitQuiet(pid_t pid, std::chrono::milliseconds limit = 30s) {
  double last = cpuSoFar(pid);
  int quiet = 0;
  waitUntil(
      [&] {
        const double now = cpuSoFar(pid);
        // With ticks of 10 ms, 10.5 lets a single tick pass and stops at two (20 ms). A busier
        // stretch sets the count back to zero, so the three quiet readings must follow one
        // another. The first reading comes right after the starting one, which makes about half a
        // second the shortest wait. After the limit the caller simply goes on.
        quiet = now - last < 10.5 ? quiet + 1 : 0;
        last = now;
        return quiet >= 3;
      },
      limit, 250ms);
}

// Looks through one process's accessible objects for one named `name`.
AtspiAccessible* accessibleNamed(pid_t pid, const char* name) {
  // Walks the tree depth first from the applications whose process id matches, and stops at the
  // first exact match of the name. The result carries a reference of its own that the caller must
  // release; it is null when nothing matches.
  AtspiAccessible* desktop = atspi_get_desktop(0);
  AtspiAccessible* found = nullptr;
  std::function<void(AtspiAccessible*, int)> walk = [&](AtspiAccessible* node, int depth) {
    // The depth limit keeps a very deep or circular tree from recursing without end.
    if (found != nullptr || depth > 40) return;
    gchar* own = atspi_accessible_get_name(node, nullptr);
    const bool match = own != nullptr && std::string(own) == name;
    g_free(own);
    if (match) {
      // The walk releases each child as soon as it has been visited, so the match needs an extra
      // reference to outlive it.
      found = static_cast<AtspiAccessible*>(g_object_ref(node));
      return;
    }
    const gint count = atspi_accessible_get_child_count(node, nullptr);
    for (gint i = 0; i < count && found == nullptr; ++i) {
      AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
      if (child == nullptr) continue;
      walk(child, depth + 1);
      g_object_unref(child);
    }
  };
  const gint apps = atspi_accessible_get_child_count(desktop, nullptr);
  for (gint i = 0; i < apps && found == nullptr; ++i) {
    AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
    if (app == nullptr) continue;
    if (atspi_accessible_get_process_id(app, nullptr) == static_cast<guint>(pid)) walk(app, 0);
    g_object_unref(app);
  }
  g_object_unref(desktop);
  return found;
}

// percent and wakeups belong to the first process measured. The two lists hold the remaining ones
// in their order, so index 0 is the second process passed to idle().
struct Idle {
  double percent = 0;
  double wakeups = 0;
  std::vector<double> otherPercent;
  std::vector<double> otherMsPerSecond;
};

// Medians over `runs` stretches of the first process's CPU share and wake-ups, and the others'.
Idle idle(const std::vector<pid_t>& pids, int runs, std::chrono::milliseconds stretch) {
  // The list of processes must not be empty, since the first one is read without a check. All of
  // them are metered over the same stretch, so their shares can be compared.
  std::vector<std::vector<double>> percents(pids.size());
  std::vector<double> wakeups;
  for (int i = 0; i < runs; ++i) {
    const auto uses = CpuMeter::over(pids, stretch);
    for (std::size_t p = 0; p < uses.size(); ++p) percents[p].push_back(uses[p].percent());
    wakeups.push_back(uses[0].perSecond());
  }
  Idle result;
  result.percent = median(percents[0]);
  result.wakeups = median(wakeups);
  for (std::size_t p = 1; p < pids.size(); ++p) {
    result.otherPercent.push_back(median(percents[p]));
    // One per cent of a second is 10 ms, so a share of 0.3 % is 3 ms of CPU a second. The same
    // factor of ten turns shares into milliseconds wherever an idle share is taken off.
    result.otherMsPerSecond.push_back(median(percents[p]) * 10.0);
  }
  return result;
}

// Holds the desktop connection, the fake platform and the scripted chat for a whole run, while
// each part starts and stops its own application. The parts share barWindow_, which must be 0
// whenever a new process is started, because a window id belongs to one process.
class Bench {
 public:
  Bench(Options options) : options_(std::move(options)) {}
  int run();

 private:
  QString writeSupport(const QString& folder, int pauseMs);
  std::unique_ptr<App> launch(const QString& support, BenchClock::time_point* started);
  bool waitForHotkey(pid_t pid);
  std::optional<double> openBar(pid_t pid);
  bool hideBar();
  // The median of five warm openings, each hidden again; `settle` is the pause after the hide.
  double medianWarmOpen(pid_t pid, std::chrono::milliseconds settle);
  void startsAndFirstOpens();
  void firstChecks();
  void directFirstChecks();
  void session();
  // Sends a typed request and waits for its streamed answer; the app's CPU over that stretch,
  // with the idle share taken off.
  std::optional<double> streamed(pid_t pid, std::vector<std::string> pieces,
                                 std::chrono::milliseconds gap, double idlePercent,
                                 std::optional<double>* toWire = nullptr);

  Options options_;
  Report report_;
  XSession x_;
  FakePlatform platform_;
  ChatScript chat_;
  // The support folders live in here and are deleted with it. The application processes are locals
  // of the measuring methods, so they have ended by then.
  QTemporaryDir work_;
  std::optional<pid_t> xServer_;
  // 0 means the bar's window is not known yet: openBar then looks for it by process and title, and
  // hideBar has nothing to do.
  std::uint32_t barWindow_ = 0;
  // Numbers the answers, so that each has its own end marker in the one history file.
  int answers_ = 0;
  // When the last streamed answer was over. session() waits from here until the island has folded
  // before it measures the main window.
  BenchClock::time_point lastAnswer_{};
  // The history file of the session's application, set in session(). streamed() reads it to see
  // that an answer has been saved.
  QString threads_;
};

// Writes the settings and the stored key into the folder, so the application comes up already past
// its first steps and pointed at the fake platform. pauseMs is the assistant's pause before a
// check: 1200 for most parts, 300 for the first checks, where the pause lies inside the measured
// time.
QString Bench::writeSupport(const QString& folder, int pauseMs) {
  QDir().mkpath(folder);
  QFile settings(QDir(folder).filePath(QStringLiteral("settings.json")));
  if (settings.open(QIODevice::WriteOnly)) {
    const QString address = QString::fromStdString(platform_.baseUrl()) + QLatin1Char('/');
    settings.write(
        QJsonDocument(QJsonObject{{"platformUrl", address},
                                  {"apiPrefix", "/api/v1"},
                                  {"onboarded", true},
                                  {"readSelection", true},
                                  {"attachClipboard", false},
                                  {"island", true},
                                  {"assist", QJsonObject{{"enabled", true}, {"pauseMs", pauseMs}}}})
            .toJson());
  }
  QFile key(QDir(folder).filePath(QStringLiteral("workspace-key.json")));
  if (key.open(QIODevice::WriteOnly)) {
    key.write(R"({"apiKey": "qvn_bench_key_0123456789", "signedInAt": "2026-01-01T00:00:00Z"})");
  }
  return folder;
}

std::unique_ptr<App> Bench::launch(const QString& support, BenchClock::time_point* started) {
  auto app = std::make_unique<App>(options_.app, support,
                                   QDir(support).filePath(QStringLiteral("diag.log")));
  // Read before the process is created, so the time to the tray icon includes creating and loading
  // it.
  if (started != nullptr) *started = BenchClock::now();
  app->start();
  return app;
}

// True once another client holds Ctrl+Shift+Space. Before that the shortcut would reach nobody, so
// startsAndFirstOpens and session both wait here ahead of their first openBar.
bool Bench::waitForHotkey(pid_t pid) {
  // Each probe holds the shortcut for a moment, and a grab the application tried then would
  // fail: probe at a slow pace.
  return waitUntil(
      [&] {
        // Signal 0 sends nothing; it only asks whether the process id exists.
        if (kill(pid, 0) != 0) return false;
        return x_.grabbedByOther(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT, kSpace);
      },
      20s, 300ms);
}

// The time in milliseconds from the key press to the bar being mapped, or nothing after five
// seconds. With the window known, a caller must have set watchMaps to it, as session() does;
// otherwise the watch is set here, before the press, so the event cannot slip by.
std::optional<double> Bench::openBar(pid_t pid) {
  if (barWindow_ == 0) x_.watchMaps(0);
  const auto pressed = x_.press({kCtrl, kShift}, kSpace);
  const auto mapped = x_.waitForMap(
      [&](std::uint32_t window) {
        // A known id is compared directly, which spares the warm openings the questions about
        // process and title while the clock runs.
        if (barWindow_ != 0) return window == barWindow_;
        return x_.pidOf(window) == pid && x_.nameOf(window) == kBarName;
      },
      5s);
  if (!mapped) return std::nullopt;
  return ms(*mapped - pressed);
}

double Bench::medianWarmOpen(pid_t pid, std::chrono::milliseconds settle) {
  std::vector<double> opens;
  for (int i = 0; i < 5; ++i) {
    // An opening that timed out is left out of the median and does not count as a slow one.
    if (const auto opened = openBar(pid)) opens.push_back(*opened);
    std::this_thread::sleep_for(400ms);
    hideBar();
    std::this_thread::sleep_for(settle);
  }
  return median(opens);
}

// True when the bar is out of sight, which includes a bar whose window is not known. Escape is
// tried up to three times because one press may be spent inside the bar: streamed() uses one to
// begin a new conversation.
bool Bench::hideBar() {
  for (int i = 0; i < 3; ++i) {
    if (barWindow_ == 0 || !x_.viewable(barWindow_)) return true;
    x_.press({}, kEscape);
    if (x_.waitForUnmap(barWindow_, 600ms)) return true;
  }
  return !x_.viewable(barWindow_);
}

void Bench::startsAndFirstOpens() {
  std::vector<double> docked;
  std::vector<double> cpuBeforeIcon;
  std::vector<double> firstOpens;
  for (int run = 0; run < options_.runs; ++run) {
    // Each run gets a folder of its own, so no start finds what an earlier one has stored.
    const QString support = writeSupport(work_.filePath(QStringLiteral("start-%1").arg(run)), 1200);
    x_.watchMaps(0);
    BenchClock::time_point started;
    auto app = launch(support, &started);
    const auto icon = x_.waitForDocking(app->pid(), 15s);
    if (icon) {
      docked.push_back(ms(*icon - started));
      // Read right after the icon was seen, since the application goes on working after it has
      // docked.
      cpuBeforeIcon.push_back(cpuSoFar(app->pid()));
    }
    if (!waitForHotkey(app->pid())) {
      note("the application never took its hotkey");
      continue;
    }
    // Lets the rest of the start settle, so that its work does not slow the opening that is timed
    // next.
    std::this_thread::sleep_for(1500ms);
    // The id from the run before belonged to a process that has ended. With 0, openBar looks for
    // the new window by its title.
    barWindow_ = 0;
    if (const auto opened = openBar(app->pid())) firstOpens.push_back(*opened);
    std::this_thread::sleep_for(300ms);
    app->stop();
  }
  barWindow_ = 0;
  report_.add("start -> tray icon", "<=100 ms",
              docked.empty() ? "no tray icon (is a tray host running?)"
                             : format("%.0f ms (%.0f ms CPU before the icon)", median(docked),
                                      median(cpuBeforeIcon)));
  report_.add("hotkey -> bar viewable, first open", "<=40 ms",
              firstOpens.empty() ? "the bar never opened" : format("%.1f ms", median(firstOpens)));
}

void Bench::firstChecks() {
  std::vector<double> cpu;
  std::vector<double> wall;
  for (int run = 0; run < options_.runs; ++run) {
    // The assistant reads no field longer than 20,000 characters: the longest prose it checks.
    std::string text = prose(3000);
    // Cuts at a space at or before position 19,500. A cut inside a word could leave a fragment
    // that the checker would count as misspelt.
    if (text.size() > 19500) text.resize(text.rfind(' ', 19500));
    // The field must be up before the application starts, so that it is there to be found and
    // checked first. A new application process in each run is what makes every check a first one.
    GtkField field(options_.gtkApp, text);
    if (!field.ready()) {
      note("the GTK field application did not start");
      return;
    }
    const QString support = writeSupport(work_.filePath(QStringLiteral("check-%1").arg(run)), 300);
    const QString diag = QDir(support).filePath(QStringLiteral("diag.log"));
    auto app = launch(support, nullptr);
    // From the tick that first saw the field to the check's result; the pause before a check
    // (300 ms here) and the ticks in it are taken off with the rate measured afterwards.
    std::optional<BenchClock::time_point> seen;
    double cpuAtSeen = 0;
    std::optional<BenchClock::time_point> checked;
    double cpuAtChecked = 0;
    waitUntil(
        [&] {
          const std::string lines = readFile(diag);
          // Both tests work on one reading of the log, so a field and its check that appear
          // between two polls are still noticed. The CPU time is read right beside each clock
          // time, so the two cover the same stretch.
          if (!seen && lines.find("gtk-field-app (") != std::string::npos) {
            seen = BenchClock::now();
            cpuAtSeen = cpuSoFar(app->pid());
          }
          if (seen && lines.find(" checked ") != std::string::npos) {
            checked = BenchClock::now();
            cpuAtChecked = cpuSoFar(app->pid());
            return true;
          }
          return false;
        },
        30s, 2ms);
    if (!seen || !checked) {
      note("no first check seen in the diagnostic file, which holds:\n" + readFile(diag));
      continue;
    }
    // Has to happen while the application still runs: this is the rate at which it watches the
    // field once the check is over, and it stands for the ticks within the measured stretch.
    const auto after = CpuMeter::over({app->pid()}, 3000ms)[0];
    const double stretch = std::chrono::duration<double>(*checked - *seen).count();
    // With 180 ms used over 0.6 s and a rate of 0.5 % afterwards, 0.5 * 10 * 0.6 = 3 ms are taken
    // off and 177 ms remain.
    cpu.push_back(cpuAtChecked - cpuAtSeen - after.percent() * 10.0 * stretch);
    wall.push_back(ms(*checked - *seen));
    app->stop();
  }
  report_.add("first check in a process, 3,000 words (a field's most)", "<=50 ms for 5,000 words",
              cpu.empty() ? "not measured"
                          : format("%.0f ms CPU (%.0f ms from the field seen to the result, "
                                   "300 ms pause included; CPU in 10 ms ticks)",
                                   median(cpu), median(wall)));
  directFirstChecks();
}

// The goal's 5,000 words, which no field may hold, through the checker itself in this process:
// the dictionary opened ahead as the checks' thread does, then the check on this thread. The
// dictionary's guesses for the misspelt words are timed apart on a second fresh checker.
void Bench::directFirstChecks() {
  qvn::app::CheckRequest request;
  request.text = QString::fromStdString(prose(5000));
  request.surface = qvn::WritingSurface::document;
  // Each call builds a new engine and a new cache around it. A checker used before could answer
  // words from its cache, and the figure would no longer be that of a first check.
  const auto fresh = [] {
    return qvn::app::SystemSpell(std::make_unique<qvn::app::CachedSpellEngine>(
        std::make_unique<qvn::desktop::EnchantSpellEngine>()));
  };
  std::vector<double> cpu;
  std::vector<double> guessing;
  std::set<std::string> misspelt;
  for (int run = 0; run < options_.runs; ++run) {
    // Built before the clock is read, so opening the dictionary stays out of the figure.
    qvn::app::SystemSpell spell = fresh();
    const double before = threadCpuMs();
    const qvn::app::CheckResult result = qvn::app::CheckWorker::run(spell, request);
    cpu.push_back(threadCpuMs() - before);
    std::vector<qvn::WritingFinding> spelling;
    for (const qvn::WritingFinding& finding : result.findings) {
      if (finding.rule == "spelling") {
        spelling.push_back(finding);
        // A set, so a word found several times, or again in the next run over the same text, is
        // counted once.
        misspelt.insert(finding.original);
      }
    }
    qvn::app::SystemSpell other = fresh();
    // Brings the second checker to the point where the words are checked but the guesses are still
    // open. Only addGuesses then lies between the two clock readings.
    other.checkLeavingGuesses(request.text, true, false, {}, {});
    const double guessedFrom = threadCpuMs();
    other.addGuesses(spelling);
    guessing.push_back(threadCpuMs() - guessedFrom);
  }
  report_.add("first check in a process, 5,000 words, the checker alone (offscreen)", "<=50 ms",
              format("%.0f ms CPU (the dictionary's guesses for the %zu misspelt words, asked "
                     "only when a card or the autopilot needs them: %.0f ms)",
                     median(cpu), misspelt.size(), median(guessing)));
}

// Expects the bar to be open with the keyboard in its empty field, and threads_ to be set. It
// gives the CPU milliseconds of one answer, or nothing if the marker was not saved within 180
// seconds. toWire is filled whenever a request arrived, even if the answer did not end.
std::optional<double> Bench::streamed(pid_t pid, std::vector<std::string> pieces,
                                      std::chrono::milliseconds gap, double idlePercent,
                                      std::optional<double>* toWire) {
  // The closing bracket keeps the markers apart: " [end 1]" does not occur inside " [end 10]". The
  // marker also holds no character that JSON would escape, so it can be searched for in the raw
  // file.
  const std::string marker = format(" [end %d]", ++answers_);
  chat_.set(std::move(pieces), gap, marker);
  // Typed and settled before the meter starts, so the figure covers Return and the answer but not
  // these two letters.
  x_.type("go", 30ms);
  std::this_thread::sleep_for(300ms);
  CpuMeter meter({pid});
  meter.start();
  const auto pressed = x_.press({}, kReturn);
  const bool done =
      waitUntil([&] { return readFile(threads_).find(marker) != std::string::npos; }, 180s, 100ms);
  // Work that follows the last piece, such as the final layout, belongs to the answer, so the
  // meter runs on until the process is quiet. The idle share of this extra time is taken off with
  // the rest.
  waitQuiet(pid);
  const CpuUse use = meter.stop()[0];
  lastAnswer_ = BenchClock::now();
  if (toWire != nullptr) {
    if (const auto arrived = chat_.arrived()) *toWire = ms(*arrived - pressed);
  }
  // A new conversation for the next one.
  x_.press({}, kEscape);
  std::this_thread::sleep_for(300ms);
  if (!done) return std::nullopt;
  // With 900 ms used over 6 s and an idle share of 2 %, 2 * 10 * 6 = 120 ms are taken off and 780
  // ms remain.
  return use.cpuMs - idlePercent * 10.0 * use.seconds;
}

// Measures one application process from the closed bar to the main window, in an order where each
// step leaves the desktop as the next one needs it. With "opens" but not "session" chosen, only
// the two rows of warm openings are taken.
void Bench::session() {
  const QString support = writeSupport(work_.filePath(QStringLiteral("session")), 1200);
  threads_ = QDir(support).filePath(QStringLiteral("threads.json"));
  auto app = launch(support, nullptr);
  const pid_t pid = app->pid();
  if (!waitForHotkey(pid)) {
    note("the application never took its hotkey");
    return;
  }
  // The application must come first, because idle() reports the first process as its main figure.
  // The X server is the second when it was found, so its figures are looked up only after a check
  // that they exist.
  std::vector<pid_t> withX{pid};
  if (xServer_) withX.push_back(*xServer_);
  std::this_thread::sleep_for(3s);

  // The bar once, so its window is known; then closed.
  if (!openBar(pid)) {
    note("the bar did not open");
    return;
  }
  // Found once and used from here on: openBar compares ids, hideBar can see whether the bar is up,
  // and the watch is narrowed to this window. If the search fails, 0 leaves openBar with its
  // search by title.
  barWindow_ = x_.findWindow(pid, kBarName).value_or(0);
  x_.watchMaps(barWindow_);
  hideBar();
  std::this_thread::sleep_for(2s);

  const bool whole = options_.parts.contains(QStringLiteral("session"));
  const auto idleRow = [&](const std::string& measure) {
    const Idle closed = idle(withX, options_.runs, options_.idle);
    report_.add(measure, "<=0.01 %, <=1 wake-up/s",
                format("%.3f %%, %.1f wake-ups/s (X server %.3f %%)", closed.percent,
                       closed.wakeups, closed.otherPercent.empty() ? 0.0 : closed.otherPercent[0]));
  };
  if (whole) {
    // The window manager as it starts: it names no active window until one is activated.
    x_.removeRootProperty("_NET_ACTIVE_WINDOW");
    std::this_thread::sleep_for(2s);
    idleRow("bar closed, idle, no window ever activated (no active window set)");
    const Idle closed = idle(withX, options_.runs, options_.idle);
    report_.add("bar closed, idle (island folded, assistant on)", "<=0.01 %, <=1 wake-up/s",
                format("%.3f %%, %.1f wake-ups/s (X server %.3f %%)", closed.percent,
                       closed.wakeups, closed.otherPercent.empty() ? 0.0 : closed.otherPercent[0]));
    // A window in front whose focus the accessibility bus cannot report: the assistant asks for a
    // few seconds, then waits for the desktop to report a change.
    Terminal terminal(x_);
    if (!terminal.shown()) {
      note("xterm is not installed or did not show: no row with a terminal in front");
    } else {
      std::this_thread::sleep_for(5s);
      const Idle behind = idle(withX, options_.runs, options_.idle);
      report_.add(
          "bar closed, idle, xterm in front (no focus reported)", "<=0.01 %, <=1 wake-up/s",
          format("%.3f %%, %.1f wake-ups/s (X server %.3f %%)", behind.percent, behind.wakeups,
                 behind.otherPercent.empty() ? 0.0 : behind.otherPercent[0]));
    }
  }
  // The Terminal above went out of scope with its block and closed xterm. That is why this part is
  // a block of its own and must stay after it.
  if (whole) {
    // The window in front closed: the window manager names no window (0) from then on.
    waitUntil([&] { return x_.rootWindowProperty("_NET_ACTIVE_WINDOW") == 0u; }, 5s, 100ms);
    std::this_thread::sleep_for(2s);
    idleRow("bar closed, idle, xterm closed again (active window 0)");
  }

  report_.add("hotkey -> bar viewable, warm (nothing in front)", "<=15 ms",
              format("%.1f ms", medianWarmOpen(pid, 400ms)));

  {
    // The editor stays in front until the end of this block, so the warm openings, the keystrokes
    // and the streamed answers are all measured above it. It closes before the main window is
    // opened.
    GtkField field(options_.gtkApp, prose(1000));
    if (!field.ready()) {
      note("the GTK field application did not start");
    } else {
      const QString diag = QDir(support).filePath(QStringLiteral("diag.log"));
      // The first check costs far more than watching does, so it must be over before the idle
      // stretches begin.
      waitUntil([&] { return readFile(diag).find(" checked ") != std::string::npos; }, 20s);
      std::this_thread::sleep_for(2s);
      if (whole) {
        const Idle watching = idle({pid, field.pid()}, options_.runs, options_.idle);
        // At one tick every 600 ms there are 1.67 ticks a second. A share of 0.1 % is 1 ms of CPU
        // a second, which comes to 0.6 ms a tick.
        const double ticksPerSecond = 1000.0 / 600.0;
        report_.add("assistant watching an untouched 1,000-word GTK field",
                    "<=0.1 % here and there",
                    format("%.3f %% here, %.3f %% in the field application (%.2f ms here and "
                           "%.2f ms there per 0.6 s tick)",
                           watching.percent, watching.otherPercent[0],
                           watching.percent * 10.0 / ticksPerSecond,
                           watching.otherMsPerSecond[0] / ticksPerSecond));
      }

      report_.add("hotkey -> bar viewable, warm (GTK editor in front)", "<=15 ms",
                  format("%.1f ms", medianWarmOpen(pid, 600ms)));
      if (!whole) return;

      // The bar open over the editor, left alone.
      openBar(pid);
      std::this_thread::sleep_for(2s);
      // The share of the open bar at rest. The keystroke and answer figures below take it off, so
      // the bar has to stay open until the hideBar at the end of the block.
      const Idle open = idle(withX, options_.runs, options_.idle);
      report_.add("bar open, idle", "<=0.1 %, <=5 wake-ups/s",
                  format("%.3f %%, %.1f wake-ups/s", open.percent, open.wakeups));

      // Keystrokes in the bar's field.
      std::vector<double> perKey;
      std::vector<double> perKeyX;
      const int keys = 40;
      for (int run = 0; run < options_.runs; ++run) {
        CpuMeter meter(withX);
        meter.start();
        x_.type("the quick brown fox jumps over the lazy d", 40ms);
        std::this_thread::sleep_for(300ms);
        const auto uses = meter.stop();
        // An idle share of 0.1 % is 1 ms a second, so a stretch of 2 s takes 2 ms off the total
        // before it is divided among the keys.
        perKey.push_back((uses[0].cpuMs - open.percent * 10.0 * uses[0].seconds) / keys);
        if (uses.size() > 1) {
          const double xIdle = open.otherPercent.empty() ? 0 : open.otherPercent[0];
          perKeyX.push_back((uses[1].cpuMs - xIdle * 10.0 * uses[1].seconds) / keys);
        }
        // Selects and deletes the text, outside the meter, so that each run types into an empty
        // field and the answers after it start from one.
        x_.press({kCtrl}, 'a');
        x_.press({}, kBackSpace);
        std::this_thread::sleep_for(300ms);
      }
      report_.add("CPU per keystroke in the bar", "<=1 ms in the app",
                  format("%.2f ms (+%.2f ms in the X server)", median(perKey), median(perKeyX)));

      // Streamed answers.
      std::vector<double> toWire;
      std::vector<double> perToken;
      for (int run = 0; run < options_.runs; ++run) {
        const int tokens = 300;
        std::vector<std::string> pieces;
        // The pieces join into a single paragraph of 300 words. At 15 ms apart they take about 4.5
        // s, slow enough for the application to handle them as they come.
        for (int i = 0; i < tokens; ++i) pieces.push_back(i == 0 ? "Word" : " word");
        std::optional<double> wire;
        if (const auto cpu = streamed(pid, pieces, 15ms, open.percent, &wire)) {
          perToken.push_back(*cpu / tokens);
        }
        // Collected even when the answer itself failed, since the request had already arrived. The
        // longer answers below add their times to the same list.
        if (wire) toWire.push_back(*wire);
      }
      report_.add("CPU per streamed token", "<=1 ms, flat in length",
                  perToken.empty() ? "no answer arrived" : format("%.2f ms", median(perToken)));

      std::string totals;
      for (const std::size_t length : {5000u, 20000u, 40000u}) {
        // Asks for one word per five characters, 8,000 words for 40,000 characters, which should
        // be enough to cut from.
        const std::string paragraph = prose(static_cast<int>(length / 5));
        std::string flat;
        // Line breaks become spaces, so the text stays one paragraph that grows with each chunk.
        // That is the case in which a cost rising with length would show.
        for (const char c : paragraph) flat += c == '\n' ? ' ' : c;
        // The minimum keeps resize from filling a shorter text up with zero bytes.
        flat.resize(std::min(flat.size(), std::size_t{length}));
        std::vector<std::string> pieces;
        // Chunks of 20 make at most 250, 1,000 and 2,000 pieces for the three lengths. A linear
        // cost shows as the same time per chunk in each: 1.2 s over 2,000 pieces is 0.6 ms.
        for (std::size_t at = 0; at < flat.size(); at += 20) pieces.push_back(flat.substr(at, 20));
        std::optional<double> wire;
        const auto cpu = streamed(pid, pieces, 1ms, open.percent, &wire);
        if (wire) toWire.push_back(*wire);
        if (!totals.empty()) totals += " / ";
        totals += cpu ? format("%.2f s (%.2f ms a chunk)", *cpu / 1000.0,
                               *cpu / static_cast<double>(pieces.size()))
                      : std::string("no answer");
      }
      report_.add("one paragraph in 20-char chunks, 5k / 20k / 40k chars", "linear, <=1 ms a chunk",
                  totals);
      report_.add("Return -> request on the wire", "<=5 ms",
                  toWire.empty() ? "no request arrived" : format("%.1f ms", median(toWire)));
      hideBar();
    }
  }

  if (!whole) return;
  // The main window.
  x_.watchMaps(0);
  // The running application opens the window when the second launch hands it this address. The
  // watch was widened to all windows before, because the main window's id is not known yet.
  app->launchAgain({QStringLiteral("qvn://main")});
  const auto shown = x_.waitForMap(
      [&](std::uint32_t window) {
        // The main window is titled after its page; the bar and the island are not it.
        const std::string name = x_.nameOf(window);
        return x_.pidOf(window) == pid && name != kBarName && name != "Quorvane island" &&
               !name.empty();
      },
      10s);
  if (!shown) {
    note("the main window did not open");
    return;
  }
  std::this_thread::sleep_for(3s);
  // The island holds the last answer's notice for 8 s and then folds, moving as it goes: the idle
  // measured here is the window's own, once that is over.
  if (const auto folded = lastAnswer_ + 9s; BenchClock::now() < folded) {
    std::this_thread::sleep_for(folded - BenchClock::now());
  }
  const Idle mainIdle = idle(withX, options_.runs, options_.idle);
  report_.add("main window open, idle", "<=0.1 %",
              format("%.3f %%, %.1f wake-ups/s", mainIdle.percent, mainIdle.wakeups));

  // The composer of a new conversation with a 50,000-character draft.
  x_.press({kCtrl}, 'n');
  std::this_thread::sleep_for(1s);
  // The name must match what the composer reports over the accessibility bus, letter for letter.
  // The reference returned here is released at the end of the method.
  AtspiAccessible* composer = accessibleNamed(pid, "Your message");
  if (composer == nullptr) {
    note("no composer found over the accessibility bus");
    return;
  }
  // The prose must come to at least 50,000 bytes. For a shorter text resize would add zero bytes,
  // and c_str() would end the draft at the first of them.
  std::string draft = prose(9000);
  draft.resize(50000);
  AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(composer);
  AtspiComponent* component = atspi_accessible_get_component_iface(composer);
  if (editable == nullptr ||
      !atspi_editable_text_set_text_contents(editable, draft.c_str(), nullptr)) {
    note("the composer's text could not be set over the accessibility bus");
  }
  // The synthetic keys go to whatever holds the keyboard focus, so the composer has to have it
  // before the typing starts.
  if (component != nullptr) atspi_component_grab_focus(component, nullptr);
  std::this_thread::sleep_for(2s);
  // Taking in the long draft is work of its own and must be over before the first keystroke is
  // metered.
  waitQuiet(pid);
  std::vector<double> perKey;
  const int keys = 30;
  for (int run = 0; run < options_.runs; ++run) {
    CpuMeter meter({pid});
    meter.start();
    x_.type("and a few more words at the end", 60ms);
    std::this_thread::sleep_for(300ms);
    const CpuUse use = meter.stop()[0];
    // The phrase has 31 characters, hence keys + 1. Nothing clears the composer between runs, so
    // the draft grows by 31 characters each time, from 50,000 to 50,093 over three runs, too
    // little to change the figure.
    perKey.push_back((use.cpuMs - mainIdle.percent * 10.0 * use.seconds) / (keys + 1));
  }
  report_.add("main window composer keystroke, 50,000-character draft", "<=2 ms",
              format("%.2f ms", median(perKey)));
  if (editable != nullptr) g_object_unref(editable);
  if (component != nullptr) g_object_unref(component);
  g_object_unref(composer);
}

// Gives 2 without a display and otherwise 0. A part that could not be measured leaves a note or a
// row that says so, and the remaining parts still run.
int Bench::run() {
  if (!x_.ok()) {
    std::fprintf(stderr, "qvn_desktop_bench: no X display (run it with scripts/bench-desktop)\n");
    return 2;
  }
  xServer_ = qvn::bench::xServerPid();
  platform_.serveDemoWorkspace("/api/v1");
  // Each request asks the script at the moment it arrives, so set() changes the next answer
  // without registering the route again.
  platform_.on("POST", "/v1/chat/completions",
               [this](const RecordedRequest& request) { return chat_.answer(request); });
  note(std::string("CPU from ") + (CpuMeter::perfWorks() ? "perf stat" : "/proc (no perf)") +
       format("; medians of %d runs; idle stretches of %.0f s; figures with the idle share taken "
              "off where a row measures an action",
              options_.runs, std::chrono::duration<double>(options_.idle).count()));
  if (!xServer_) note("the X server's process was not found: its share is left out");
  // The pointer rests away from the island at the top of the screen.
  x_.movePointer(640, 600);

  // The parts run in this order whatever order --parts lists them in, and a name that matches none
  // of them is passed over.
  if (options_.parts.contains(QStringLiteral("start"))) startsAndFirstOpens();
  if (options_.parts.contains(QStringLiteral("session")) ||
      options_.parts.contains(QStringLiteral("opens"))) {
    session();
  }
  if (options_.parts.contains(QStringLiteral("check"))) firstChecks();
  report_.print();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  // Options come in pairs of name and value, so the loop steps by two and does not look at a last
  // word that has no value. An unknown name prints the usage and ends with 2.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const QString value = QString::fromLocal8Bit(argv[i + 1]);
    if (name == "--runs") {
      // At least one run, since the medians need a value. Text that is not a number reads as 0 and
      // so becomes 1 as well.
      options.runs = std::max(1, value.toInt());
    } else if (name == "--idle") {
      // Fractions of a second are allowed: 2.5 becomes 2500 ms.
      options.idle = std::chrono::milliseconds(static_cast<long long>(value.toDouble() * 1000));
    } else if (name == "--parts") {
      options.parts = value.split(QLatin1Char(','));
    } else if (name == "--app") {
      options.app = value;
    } else if (name == "--gtk-field-app") {
      options.gtkApp = value;
    } else {
      std::fprintf(
          stderr,
          "usage: %s [--runs N] [--idle SECONDS] [--parts start,session,opens,check] [--app PATH] "
          "[--gtk-field-app PATH]\n",
          argv[0]);
      return 2;
    }
  }
  // Only the event loop's plumbing is needed (processes, no windows of our own).
  QCoreApplication application(argc, argv);
  // Created after the application object and so destroyed before it. No event loop is ever
  // started; the processes are driven through their blocking waitFor calls.
  Bench bench(std::move(options));
  return bench.run();
}
