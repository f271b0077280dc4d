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
//   auto server = TileServer::open(settings);            // binds, or says why not
//   std::thread t([&] { (*server)->run(); });            // until stop()
//   (*server)->stop();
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
  unsigned threads = 0;  // request threads; 0: the library's default for this machine
  TileStoreOptions store;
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
  // Answers requests until stop(); false when the server could not listen.
  bool run();
  // Safe from any thread, also before run().
  void stop();

  TileStore& store();

 private:
  struct State;
  explicit TileServer(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};
