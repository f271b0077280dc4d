#include "web_support.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <span>
#include <variant>

#include "engine/loaders.h"
#include "strict_png.h"

namespace web_test {

RunningServer::RunningServer(const std::filesystem::path& assets, TileStoreOptions store) {
  TileServerSettings settings;
  settings.port = 0;
  settings.assets = assets;
  settings.store = store;
  auto opened = TileServer::open(settings);
  if (auto* refusal = std::get_if<TileServer::Refusal>(&opened)) {
    ADD_FAILURE() << describe(refusal->diagnostic);
    return;
  }
  server = std::get<std::unique_ptr<TileServer>>(std::move(opened));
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
  thread.join();
}

RawReply send_raw(int port, const std::string& request) {
  RawReply reply;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (fd >= 0) ::close(fd);
    return reply;
  }
  std::size_t sent = 0;
  while (sent < request.size()) {
    const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  // Read until the server closes, or the body its head announces is in:
  // the server keeps a connection open after a request it could not read.
  const bool head_only = request.starts_with("HEAD ");
  std::string all;
  char buffer[65536];
  for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
    all.append(buffer, static_cast<std::size_t>(n));
    const std::size_t end = all.find("\r\n\r\n");
    if (end == std::string::npos) continue;
    reply.head = all.substr(0, end);
    const std::string length = header(reply, "Content-Length");
    if (head_only || (!length.empty() && all.size() >= end + 4 + std::stoul(length))) break;
  }
  ::close(fd);
  const std::size_t end = all.find("\r\n\r\n");
  reply.head = all.substr(0, end);
  reply.body = end == std::string::npos ? "" : all.substr(end + 4);
  if (all.starts_with("HTTP/1.1 ") && all.size() >= 12) reply.status = std::stoi(all.substr(9, 3));
  return reply;
}

RawReply get(int port, const std::string& target, const std::string& headers) {
  return send_raw(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "Connection: close\r\n\r\n");
}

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
  return reply.head.substr(from, reply.head.find("\r\n", from) - from);
}

engine::Image decode(const std::string& png) {
  auto decoded = engine::decode_png(std::as_bytes(std::span(png)));
  if (const auto* error = std::get_if<Diagnostic>(&decoded)) {
    ADD_FAILURE() << error->message;
    return {};
  }
  // A browser may check what the image library forgives.
  const auto strict = decode_png_strictly(std::span(reinterpret_cast<const std::uint8_t*>(png.data()), png.size()));
  if (const auto* error = std::get_if<Diagnostic>(&strict)) {
    ADD_FAILURE() << "a strict PNG reader refuses the tile: " << error->message;
  } else if (!(std::get<engine::Image>(strict).rgba == std::get<engine::Image>(decoded).rgba)) {
    ADD_FAILURE() << "a strict PNG reader sees other pixels";
  }
  return std::get<engine::Image>(std::move(decoded));
}

}  // namespace web_test
