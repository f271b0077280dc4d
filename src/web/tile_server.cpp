#include "web/tile_server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "maps/map_render.h"
#include "web/chunk_facts.h"
#include "web/find_api.h"
#include "web/page.h"

namespace {

using httplib::Request;
using httplib::Response;

// Connections a browser keeps open each hold a request thread while idle.
constexpr unsigned default_threads = 16;
// Reasons quote at most this much of what a request said.
constexpr std::size_t quoted = 80;

void plain(Response& res, int status, const std::string& reason) {
  res.status = status;
  res.set_content(reason + "\n", "text/plain; charset=utf-8");
}

std::string quote(std::string_view text) {
  std::string s(text.substr(0, quoted));
  for (char& c : s) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return s + (text.size() > quoted ? "..." : "");
}

bool all_digits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// Whether an If-None-Match header names this ETag ("*" names any).
bool names_etag(const std::string& header, const std::string& etag) {
  std::size_t at = 0;
  while (at <= header.size()) {
    std::size_t end = header.find(',', at);
    if (end == std::string::npos) end = header.size();
    std::string_view tag = std::string_view(header).substr(at, end - at);
    while (!tag.empty() && (tag.front() == ' ' || tag.front() == '\t')) tag.remove_prefix(1);
    while (!tag.empty() && (tag.back() == ' ' || tag.back() == '\t')) tag.remove_suffix(1);
    if (tag.starts_with("W/")) tag.remove_prefix(2);
    if (tag == "*" || tag == etag) return true;
    at = end + 1;
  }
  return false;
}

// Whether something else already listens on the address and port.
bool port_taken(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return false;
  bool taken = false;
  for (addrinfo* a = found; a && !taken; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 && errno == EADDRINUSE) taken = true;
    ::close(fd);
  }
  ::freeaddrinfo(found);
  return taken;
}

}  // namespace

struct TileServer::State {
  httplib::Server http;
  std::unique_ptr<TileStore> store;
  std::string page;
  std::map<std::string, LibraryFile, std::less<>> library;  // by request path
  int port = 0;

  void answer(const Request& req, Response& res);
  void tile(std::string_view path, const Request& req, Response& res);
  void chunk(const Request& req, Response& res);
};

void TileServer::State::answer(const Request& req, Response& res) {
  // The raw target, so that an encoded "/" or "." never becomes part of a path.
  const std::string_view target = req.target;
  const std::string_view path = target.substr(0, target.find('?'));
  if (path == "/" || path == "/index.html") {
    res.set_header("Cache-Control", "no-cache");
    res.set_content(page, "text/html; charset=utf-8");
    return;
  }
  if (const auto file = library.find(path); file != library.end()) {
    res.set_header("Cache-Control", "public, max-age=3600");
    res.set_content(file->second.bytes, file->second.content_type.c_str());
    return;
  }
  if (path.starts_with("/tiles/")) return tile(path.substr(7), req, res);
  if (path == "/api/chunk") return chunk(req, res);
  if (path == "/api/find" || path == "/api/place") {
    const ApiAnswer answer = path == "/api/find" ? find_api(req.params, *store->builds()) : place_api(req.params);
    res.status = answer.status;
    res.set_header("Cache-Control", "no-cache");
    return res.set_content(answer.body, answer.content_type.c_str());
  }
  plain(res, 404, "no such page: " + quote(path));
}

void TileServer::State::tile(std::string_view path, const Request& req, Response& res) {
  std::vector<std::string_view> parts;
  for (std::size_t at = 0; parts.size() <= 3;) {
    const std::size_t slash = path.find('/', at);
    parts.push_back(path.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at));
    if (slash == std::string_view::npos) break;
    at = slash + 1;
  }
  if (parts.size() != 3 || !parts[2].ends_with(".png")) {
    return plain(res, 404, "no such tile: tiles are /tiles/{z}/{x}/{y}.png");
  }
  parts[2].remove_suffix(4);
  const auto parsed = parse_map_tile_address(parts[0], parts[1], parts[2]);
  if (const auto* problem = std::get_if<Diagnostic>(&parsed)) {
    // Numbers that name no tile: there is none; anything else is malformed.
    const bool numbers = all_digits(parts[0]) && all_digits(parts[1]) && all_digits(parts[2]);
    return plain(res, numbers ? 404 : 400, problem->message);
  }
  const MapTileAddress address = std::get<MapTileAddress>(parsed);
  const std::string etag = store->etag(address);
  res.set_header("ETag", etag);
  // Tiles change only with the user build files, which the ETag follows.
  res.set_header("Cache-Control", "no-cache");
  if (req.has_header("If-None-Match") && names_etag(req.get_header_value("If-None-Match"), etag)) {
    res.status = 304;
    return;
  }
  const std::shared_ptr<const std::string> png = store->png(address);
  res.set_content(png->data(), png->size(), "image/png");
}

void TileServer::State::chunk(const Request& req, Response& res) {
  std::uint32_t xy[2];
  const char* names[2] = {"x", "y"};
  for (int k = 0; k < 2; ++k) {
    if (!req.has_param(names[k])) return plain(res, 400, std::string("give the world tile as ?x=..&y=.."));
    const std::string text = req.get_param_value(names[k]);
    std::uint64_t value = 0;
    bool ok = all_digits(text) && text.size() <= 10;
    for (const char c : text) value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (!ok || value > UINT32_MAX) {
      return plain(res, 400,
                   std::string(names[k]) + " \"" + quote(text) + "\" is not a whole number from 0 to 4294967295");
    }
    xy[k] = static_cast<std::uint32_t>(value);
  }
  res.set_header("Cache-Control", "no-cache");
  res.set_content(chunk_facts_json(chunk_facts({xy[0], xy[1]}, *store->builds())), "application/json");
}

std::variant<std::unique_ptr<TileServer>, TileServer::Refusal> TileServer::open(const TileServerSettings& settings) {
  auto atlas = load_atlas(settings.assets);
  if (auto* error = std::get_if<Diagnostic>(&atlas)) return Refusal{*error};
  auto library = read_leaflet(settings.leaflet);
  if (auto* error = std::get_if<Diagnostic>(&library)) return Refusal{*error};

  auto state = std::make_unique<State>();
  state->store =
      std::make_unique<TileStore>(std::get<engine::Image>(std::move(atlas)), settings.assets, settings.store);
  state->page = map_page_html(MapPageSettings{});
  for (LibraryFile& file : std::get<std::vector<LibraryFile>>(library)) {
    state->library.emplace("/leaflet/" + file.name, std::move(file));
  }

  httplib::Server& http = state->http;
  const unsigned threads = settings.threads == 0 ? default_threads : settings.threads;
  http.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  http.set_keep_alive_max_count(1000);
  // A tile is one write; waiting to merge it with more only adds latency.
  http.set_tcp_nodelay(true);
  // The library's default also shares the port with any other server that
  // asks; a second server on a taken port must fail instead.
  http.set_socket_options([](socket_t sock) {
    const int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  State* s = state.get();
  http.set_pre_routing_handler([s](const Request& req, Response& res) {
    if (req.method != "GET" && req.method != "HEAD") {
      res.set_header("Allow", "GET, HEAD");
      plain(res, 405, "only GET and HEAD are answered here");
    } else {
      s->answer(req, res);
    }
    return httplib::Server::HandlerResponse::Handled;
  });
  // What the library answers by itself (a malformed request, an address too
  // long) gets a reason too.
  http.set_error_handler(httplib::Server::HandlerWithResponse([](const Request&, Response& res) {
    if (res.body.empty()) {
      plain(res, res.status,
            res.status == 414 ? "the address is too long" : "the request is not one this server understands");
    }
    return httplib::Server::HandlerResponse::Handled;
  }));

  if (settings.port == 0) {
    state->port = http.bind_to_any_port(settings.bind);
  } else if (http.bind_to_port(settings.bind, settings.port)) {
    state->port = settings.port;
  } else {
    state->port = -1;
  }
  if (state->port <= 0) {
    const std::string where = settings.bind + ":" + std::to_string(settings.port);
    if (settings.port != 0 && port_taken(settings.bind, settings.port)) {
      return Refusal{Diagnostic{"port " + std::to_string(settings.port) + " on " + settings.bind +
                                " is in use; choose another with --port N"},
                     true};
    }
    return Refusal{Diagnostic{"cannot listen on " + where + ": " + std::strerror(errno)}};
  }
  return std::unique_ptr<TileServer>(new TileServer(std::move(state)));
}

TileServer::TileServer(std::unique_ptr<State> state) : state_(std::move(state)) {}
TileServer::~TileServer() { stop(); }
int TileServer::port() const { return state_->port; }
bool TileServer::run() { return state_->http.listen_after_bind(); }
void TileServer::stop() { state_->http.stop(); }
TileStore& TileServer::store() { return *state_->store; }
