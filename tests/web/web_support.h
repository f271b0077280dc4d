#pragma once
// The tile server on a free loopback port for the length of a test, and a
// client that sends requests byte for byte as written, so that malformed
// ones reach the server unchanged.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "engine/render.h"
#include "web/tile_server.h"

namespace web_test {

struct RunningServer {
  std::unique_ptr<TileServer> server;
  std::thread thread;
  std::atomic<bool> finished{false};

  explicit RunningServer(const std::filesystem::path& assets, TileStoreOptions store = {});
  // Any port: settings.port is taken as 0.
  explicit RunningServer(TileServerSettings settings);
  ~RunningServer();
  int port() const { return server->port(); }
};

struct RawReply {
  int status = 0;    // 0 when the connection gave no status line
  std::string head;  // status line and headers
  std::string body;
};
// Sends the bytes on a fresh connection and reads until the server closes it
// (the request should say "Connection: close").
RawReply send_raw(int port, const std::string& request);
// Reads one reply from a connection, as send_raw does.
RawReply read_reply(int socket, bool head_only = false);
// A GET of target with the given extra header lines ("Name: value\r\n").
RawReply get(int port, const std::string& target, const std::string& headers = "");
// A connection to the port on the loopback address, or -1.
int connect_loopback(int port);
// Sends all of text; false when the connection would not take it.
bool send_all(int socket, const std::string& text);
// Whether the server closed the connection within the time: what it sent
// before closing is read and let go. False when it is still open.
bool closed_within(int socket, std::chrono::milliseconds time);
// The value of a header in a reply head, or empty.
std::string header(const RawReply& reply, const std::string& name);

// The pixels of a PNG, read by the image library and, alike, by a strict reader.
engine::Image decode(const std::string& png);

}  // namespace web_test
