#pragma once
// The map over HTTP on one address and port:
//   /                          the map page (web/page.h)
//   /leaflet/...               the browser map library, read once at start-up
//   /tiles/{z}/{x}/{y}.png     pyramid tiles, with a strong ETag and 304 answers
//   /api/chunk?x=..&y=..       what the chunk holding world tile (x, y) is, as JSON
//   /api/find, /api/place      the page's searches (web/find_api.h)
// Only GET and HEAD; anything else is answered with a one-line plain-text
// reason. No part of a request ever names a file: the only files read are the
// library's, listed at start-up, and the assets folder's.
//
// Connections are shared out among a few event threads, so an idle or slow
// one costs memory, not a thread; tiles not in memory are made by a few
// worker threads from a queue of bounded length. A new connection whose first
// request's head is not in within header_timeout is closed, however slowly
// it trickles in; so is a kept-alive one whose next head is not in within
// idle_timeout plus header_timeout of its last answer, and any connection
// silent for idle_timeout.
//
//   auto server = TileServer::open(settings);            // binds, or says why not
//   std::thread t([&] { (*server)->run(); });            // until stop()
//   (*server)->stop();
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>

#include "base/diagnostic.h"
#include "web/leaflet_files.h"
#include "web/tile_store.h"

struct TileServerSettings {
  std::string bind = "127.0.0.1";
  int port = 8080;  // 0: any free port (see TileServer::port)
  std::filesystem::path assets;
  std::filesystem::path leaflet = debian_leaflet_folder;
  unsigned threads = 0;        // worker threads for tiles; 0: one per core
  unsigned event_threads = 0;  // threads that handle connections; 0: one per four cores, 1 to 4
  std::size_t queue = 256;     // tiles that may wait for a worker; more get 503
  std::chrono::seconds header_timeout{5};
  std::chrono::seconds idle_timeout{30};
  // Connections at once; more are closed as they come. 0: 16384, or fewer
  // when the process may not open that many files.
  unsigned max_connections = 0;
  // The request line and headers together; a longer target is answered 414,
  // longer headers 431.
  std::size_t max_head_bytes = 16384;
  TileStoreOptions store;
};

struct TileServerStats {
  std::uint64_t abandoned = 0;  // requests whose client left before their work began
  std::uint64_t busy = 0;       // requests answered 503 because the queue was full
  std::uint64_t refused = 0;    // connections closed at once for the connection limit
  std::uint64_t late_heads = 0;  // connections closed because a request's head came in too slowly
};

class TileServer {
 public:
  // Reads the atlas and the library files and binds the address. The
  // diagnostic says why not; port_in_use tells a taken port from the rest.
  struct Refusal {
    Diagnostic diagnostic;
    bool port_in_use = false;
  };
  static std::variant<std::unique_ptr<TileServer>, Refusal> open(const TileServerSettings& settings);
  ~TileServer();

  int port() const;
  // Answers requests until stop(); false when the server could not start.
  bool run();
  // Safe from any thread, also before run().
  void stop();

  TileStore& store();
  TileServerStats stats() const;

 private:
  struct State;
  explicit TileServer(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Raises this process's limit of open files to the most it may have, so that
// the server can hold many connections; returns the limit now in force.
std::size_t raise_open_file_limit();
