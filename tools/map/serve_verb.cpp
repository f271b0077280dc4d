// `serve [--port N] [--bind ADDR] [--assets DIR] [--threads N]
// [--event-threads N] [--cache-mib N] [--queue N] [--max-connections N]
// [--header-timeout S] [--idle-timeout S] [--max-header-kib N]`: the map in
// a browser, from a server on this machine's loopback address unless --bind
// names another. Runs until SIGINT or SIGTERM.
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <variant>

#include "options.h"
#include "verbs.h"
#include "web/tile_server.h"

namespace {

int bad_argument(const std::string& why, std::ostream& err) {
  err << "quorven-map serve: " << why << '\n';
  return usage_error("serve", err);
}

}  // namespace

// Works in two stages. First the options are checked and gathered in settings, where anything not
// given keeps its default. Then the stop signals are blocked, the server is opened, and a waiter
// thread turns a signal into server.stop() while this thread stays in server.run().
int verb_serve(VerbArgs args, std::ostream& out, std::ostream& err) {
  auto read =
      read_options(args, {"--port", "--bind", "--assets", "--threads", "--event-threads", "--cache-mib", "--queue",
                          "--max-connections", "--header-timeout", "--idle-timeout", "--max-header-kib"});
  if (const auto* error = std::get_if<Diagnostic>(&read)) return bad_argument(error->message, err);
  const VerbOptions& options = std::get<VerbOptions>(read);
  if (!options.positional.empty()) {
    return bad_argument("takes no words besides its options, not \"" + std::string(options.positional[0]) + "\"", err);
  }

  TileServerSettings settings;
  // Port 0 is accepted too. The address printed below takes its port from server.port(), not from
  // this setting.
  const auto port = options.number("--port", 0, 65535);
  if (const auto* error = std::get_if<Diagnostic>(&port)) return bad_argument(error->message, err);
  if (const auto value = std::get<std::optional<std::uint32_t>>(port)) settings.port = static_cast<int>(*value);
  if (const auto bind = options.get("--bind")) {
    if (bind->empty()) return bad_argument("--bind needs an address", err);
    settings.bind = std::string(*bind);
  }
  const auto threads = options.number("--threads", 1, 1024);
  if (const auto* error = std::get_if<Diagnostic>(&threads)) return bad_argument(error->message, err);
  if (const auto value = std::get<std::optional<std::uint32_t>>(threads)) settings.threads = *value;
  const auto cache_mib = options.number("--cache-mib", 1, 65536);
  if (const auto* error = std::get_if<Diagnostic>(&cache_mib)) return bad_argument(error->message, err);
  if (const auto value = std::get<std::optional<std::uint32_t>>(cache_mib)) {
    // Mebibytes to bytes: 3 becomes 3145728. Widening to size_t comes before the shift, since
    // 65536 << 20 does not fit in 32 bits.
    settings.store.cache_bytes = std::size_t{*value} << 20;
  }
  // One row per remaining number: its name, the range allowed, and where the value goes. The
  // setters hold settings by reference, and the loop below calls one only when its option was
  // given.
  struct Limit {
    const char* name;
    std::uint32_t least, most;
    std::function<void(std::uint32_t)> set;
  };
  const Limit limits[] = {
      {"--event-threads", 1, 64, [&](std::uint32_t v) { settings.event_threads = v; }},
      {"--queue", 1, 1u << 20, [&](std::uint32_t v) { settings.queue = v; }},
      {"--max-connections", 1, 1u << 20, [&](std::uint32_t v) { settings.max_connections = v; }},
      {"--header-timeout", 1, 3600, [&](std::uint32_t v) { settings.header_timeout = std::chrono::seconds(v); }},
      {"--idle-timeout", 1, 86400, [&](std::uint32_t v) { settings.idle_timeout = std::chrono::seconds(v); }},
      {"--max-header-kib", 1, 1024, [&](std::uint32_t v) { settings.max_head_bytes = std::size_t{v} << 10; }},
  };
  for (const Limit& limit : limits) {
    const auto value = options.number(limit.name, limit.least, limit.most);
    if (const auto* error = std::get_if<Diagnostic>(&value)) return bad_argument(error->message, err);
    if (const auto given = std::get<std::optional<std::uint32_t>>(value)) limit.set(*given);
  }
  // Every connection is a file: take all the process may have.
  raise_open_file_limit();
  auto assets = assets_folder(options.get("--assets"));
  if (const auto* error = std::get_if<Diagnostic>(&assets)) {
    err << "quorven-map serve: " << error->message << '\n';
    return 2;
  }
  settings.assets = std::get<std::filesystem::path>(assets);

  // The signals are taken by one thread of our own, so they must be blocked
  // before any other thread starts.
  sigset_t stops, before;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stops, &before);
  // Puts the caller's signal mask back on each return from here on. It is declared before the
  // server and so destroyed after it, which keeps the signals blocked while the server is torn
  // down.
  struct Unblock {
    sigset_t* mask;
    ~Unblock() { pthread_sigmask(SIG_SETMASK, mask, nullptr); }
  } unblock{&before};

  // Threads inherit the mask of the thread that starts them, so those started from here on leave
  // both signals to sigwait.
  auto opened = TileServer::open(settings);
  if (const auto* refusal = std::get_if<TileServer::Refusal>(&opened)) {
    err << "quorven-map serve: " << describe(refusal->diagnostic) << '\n';
    return 2;
  }
  TileServer& server = *std::get<std::unique_ptr<TileServer>>(opened);

  // Tells the waiter that run() has returned. It both ends the stop loop and marks the wake-up
  // signal sent below as no real request to stop.
  std::atomic<bool> finished{false};
  std::thread waiter([&] {
    int sig = 0;
    sigwait(&stops, &sig);
    // Woken by this function's own SIGTERM after the server ended by itself: leave without a
    // message.
    if (finished) return;
    err << "quorven-map serve: stopping\n" << std::flush;
    // A stop that comes before the server listens would be lost: ask again.
    while (!finished) {
      server.stop();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  // An address with colons needs brackets in a URL, to keep them apart from the port: ::1 is shown
  // as [::1].
  std::string shown_host = settings.bind.find(':') != std::string::npos ? "[" + settings.bind + "]" : settings.bind;
  out << "serving the map at http://" << shown_host << ':' << server.port() << "/ (Ctrl-C stops)\n" << std::flush;
  const bool listened = server.run();
  // Must be set before the signal is sent, or the waiter could take that signal for a user's stop
  // and announce it.
  finished = true;
  // Without this, a server that ended by itself would leave the waiter in sigwait and join() would
  // hang. If the waiter is already past sigwait, the signal is blocked in that thread and does not
  // end the process.
  pthread_kill(waiter.native_handle(), SIGTERM);
  // The waiter uses the server, finished and stops by reference, so it has to end before they go
  // out of scope.
  waiter.join();
  if (!listened) {
    err << "quorven-map serve: the server stopped listening\n";
    return 1;
  }
  return finish_output(out, err);
}
