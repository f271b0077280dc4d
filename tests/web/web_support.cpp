/*
 * Runs a tile server on its own thread and talks to it over plain sockets. A request goes from get
 * through send_raw, which connects, sends the text and hands the socket to read_reply to be split
 * into status, head and body. The header lookup serves both the tests and read_reply itself, which
 * needs the announced length to know when to stop.
 */
#include "web_support.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <span>
#include <variant>

#include "engine/loaders.h"
#include "strict_png.h"

namespace web_test {

RunningServer::RunningServer(const std::filesystem::path& assets, TileStoreOptions store)
    : RunningServer([&] {
        TileServerSettings settings;
        settings.assets = assets;
        settings.store = store;
        return settings;
      }()) {}

RunningServer::RunningServer(TileServerSettings settings) {
  // Port 0 lets the system pick a free port, so servers running at the same time do not collide;
  // port() tells which one it was.
  settings.port = 0;
  auto opened = TileServer::open(settings);
  if (auto* refusal = std::get_if<TileServer::Refusal>(&opened)) {
    ADD_FAILURE() << describe(refusal->diagnostic);
    return;
  }
  server = std::get<std::unique_ptr<TileServer>>(std::move(opened));
  // The thread starts only once server is set, since it uses that pointer at once. Setting
  // finished after run returns is what ends the destructor's loop.
  thread = std::thread([this] {
    server->run();
    finished = true;
  });
}

RunningServer::~RunningServer() {
  if (!server) return;
  // A stop before the server listens would be lost: ask until it has ended.
  while (!finished) {
    server->stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The join must come before the members are destroyed: destroying a joinable std::thread ends
  // the process.
  thread.join();
}

int connect_loopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  // A server that never answers fails the test instead of stalling it.
  const timeval patience{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  return fd;
}

bool send_all(int socket, const std::string& text) {
  std::size_t sent = 0;
  while (sent < text.size()) {
    // One send may take only part of the text, so the loop goes on from what was sent.
    // MSG_NOSIGNAL turns a closed peer into an error return; a SIGPIPE would kill the test
    // process.
    const ssize_t n = ::send(socket, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

bool closed_within(int socket, std::chrono::milliseconds time) {
  const auto until = std::chrono::steady_clock::now() + time;
  char buffer[4096];
  for (;;) {
    // The remaining time is worked out anew each round, so a server that keeps sending cannot push
    // the deadline back.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    pollfd watch{socket, POLLIN, 0};
    if (left.count() < 0 || ::poll(&watch, 1, static_cast<int>(left.count())) <= 0) return false;
    const ssize_t n = ::recv(socket, buffer, sizeof buffer, MSG_DONTWAIT);
    // Zero is an orderly close, and an error such as a reset counts as closed too. EAGAIN and
    // EINTR say nothing about the connection, so the loop polls again.
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return true;
  }
}

RawReply send_raw(int port, const std::string& request) {
  const int fd = connect_loopback(port);
  if (fd < 0) return {};
  send_all(fd, request);
  // A reply to HEAD may announce a length but carries no body, so reading must stop at the end of
  // the head.
  RawReply reply = read_reply(fd, request.starts_with("HEAD "));
  ::close(fd);
  return reply;
}

RawReply read_reply(int socket, bool head_only) {
  RawReply reply;
  // Read until the server closes, or the body its head announces is in:
  // the server keeps a connection open after a request it could not read.
  std::string all;
  char buffer[65536];
  for (ssize_t n; (n = ::recv(socket, buffer, sizeof buffer, 0)) > 0;) {
    all.append(buffer, static_cast<std::size_t>(n));
    // The search covers everything received so far because the blank line may be split between two
    // reads.
    const std::size_t end = all.find("\r\n\r\n");
    if (end == std::string::npos) continue;
    reply.head = all.substr(0, end);
    const std::string length = header(reply, "Content-Length");
    // The body starts 4 bytes after end: with end at 100 and a length of 20, reading stops once
    // 124 bytes are in. Without a length it goes on until the server closes or the receive fails.
    if (head_only || (!length.empty() && all.size() >= end + 4 + std::stoul(length))) break;
  }
  const std::size_t end = all.find("\r\n\r\n");
  reply.head = all.substr(0, end);
  reply.body = end == std::string::npos ? "" : all.substr(end + 4);
  // The prefix takes 9 characters and the code 3, so "HTTP/1.1 404" is the shortest text that
  // gives a status.
  if (all.starts_with("HTTP/1.1 ") && all.size() >= 12) reply.status = std::stoi(all.substr(9, 3));
  return reply;
}

RawReply get(int port, const std::string& target, const std::string& headers) {
  return send_raw(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "Connection: close\r\n\r\n");
}

// The name is matched without regard to case, and only right after a line break, so "Length" does
// not match inside "Content-Length". Lowering keeps each position, so the offset found also fits
// the original head, from which the value is cut with its case intact.
std::string header(const RawReply& reply, const std::string& name) {
  std::string lower_head = reply.head;
  std::transform(lower_head.begin(), lower_head.end(), lower_head.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::string key = "\r\n" + name + ":";
  std::transform(key.begin(), key.end(), key.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const std::size_t at = lower_head.find(key);
  if (at == std::string::npos) return "";
  std::size_t from = at + key.size();
  while (from < reply.head.size() && reply.head[from] == ' ') ++from;
  // The last header has no line break after it; find then gives npos and substr runs to the end of
  // the head.
  return reply.head.substr(from, reply.head.find("\r\n", from) - from);
}

engine::Image decode(const std::string& png) {
  // A browser may check what the image library forgives.
  return decode_png_both_ways(std::span(reinterpret_cast<const std::uint8_t*>(png.data()), png.size()), "tile");
}

}  // namespace web_test
