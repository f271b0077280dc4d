// `serve [--port N] [--bind ADDR] [--assets DIR] [--threads N]`: the map in a
// browser, from a server on this machine's loopback address unless --bind
// names another. Runs until SIGINT or SIGTERM.
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <variant>

#include "args.h"
#include "options.h"
#include "verbs.h"
#include "web/tile_server.h"

namespace {

int bad_argument(const std::string& why, std::ostream& err) {
  err << "quorven-map serve: " << why << '\n';
  return usage_error("serve", err);
}

}  // namespace

// Options that are not given leave the defaults of TileServerSettings in place. Bad options, a
// missing assets folder and a server that cannot open give status 2; a server that stops listening
// by itself gives 1.
int verb_serve(VerbArgs args, std::ostream& out, std::ostream& err) {
  auto read = read_options(args, {"--port", "--bind", "--assets", "--threads", "--cache-mib"});
  if (const auto* error = std::get_if<Diagnostic>(&read)) return bad_argument(error->message, err);
  const VerbOptions& options = std::get<VerbOptions>(read);
  if (!options.positional.empty()) {
    return bad_argument("takes no words besides its options, not \"" + std::string(options.positional[0]) + "\"", err);
  }

  TileServerSettings settings;
  if (const auto port = options.get("--port")) {
    const auto value = parse_u32(*port);
    // Port 0 is accepted, and the address printed later takes its port from server.port(), not
    // from this setting.
    if (!value || *value > 65535)
      return bad_argument("--port must be 0 to 65535, not \"" + std::string(*port) + "\"", err);
    settings.port = static_cast<int>(*value);
  }
  if (const auto bind = options.get("--bind")) {
    if (bind->empty()) return bad_argument("--bind needs an address", err);
    settings.bind = std::string(*bind);
  }
  if (const auto threads = options.get("--threads")) {
    const auto value = parse_u32(*threads);
    if (!value || *value == 0 || *value > 1024) {
      return bad_argument("--threads must be 1 to 1024, not \"" + std::string(*threads) + "\"", err);
    }
    settings.threads = *value;
  }
  if (const auto cache = options.get("--cache-mib")) {
    const auto value = parse_u32(*cache);
    if (!value || *value == 0 || *value > 65536) {
      return bad_argument("--cache-mib must be 1 to 65536, not \"" + std::string(*cache) + "\"", err);
    }
    // Mebibytes to bytes, widened before the shift: 64 becomes 67,108,864, while the upper limit
    // of 65536 gives 2^36, too much for 32 bits.
    settings.store.cache_bytes = std::size_t{*value} << 20;
  }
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
  struct Unblock {
    sigset_t* mask;
    // Restores the mask on each return path. Being declared before opened, it is destroyed after
    // it, so the signals stay blocked until the server is gone.
    ~Unblock() { pthread_sigmask(SIG_SETMASK, mask, nullptr); }
  } unblock{&before};

  auto opened = TileServer::open(settings);
  if (const auto* refusal = std::get_if<TileServer::Refusal>(&opened)) {
    err << "quorven-map serve: " << describe(refusal->diagnostic) << '\n';
    return 2;
  }
  TileServer& server = *std::get<std::unique_ptr<TileServer>>(opened);

  std::atomic<bool> finished{false};
  std::thread waiter([&] {
    int sig = 0;
    sigwait(&stops, &sig);
    // When finished is already set, the wake-up came from the pthread_kill below and not from a
    // user, so there is nothing to stop or announce.
    if (finished) return;
    err << "quorven-map serve: stopping\n" << std::flush;
    // A stop that comes before the server listens would be lost: ask again.
    while (!finished) {
      server.stop();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  // A colon marks an IPv6 address, which a URL needs in brackets to tell it from the port.
  std::string shown_host = settings.bind.find(':') != std::string::npos ? "[" + settings.bind + "]" : settings.bind;
  out << "serving the map at http://" << shown_host << ':' << server.port() << "/ (Ctrl-C stops)\n" << std::flush;
  const bool listened = server.run();
  // Set before the signal is sent, so the waiter sees it on waking. If the waiter is already in
  // its stop loop, the flag alone ends it. The join must come before returning, because the thread
  // uses locals of this function by reference.
  finished = true;
  pthread_kill(waiter.native_handle(), SIGTERM);
  waiter.join();
  if (!listened) {
    err << "quorven-map serve: the server stopped listening\n";
    return 1;
  }
  return finish_output(out, err);
}
