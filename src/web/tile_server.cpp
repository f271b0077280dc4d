#include "web/tile_server.h"

#include <fcntl.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

#include "base/worker_pool.h"
#include "maps/map_render.h"
#include "web/chunk_facts.h"
#include "web/find_api.h"
#include "web/http_exchange.h"
#include "web/page.h"
#include "web/work_queue.h"

namespace {

constexpr unsigned default_max_connections = 16384;
// Files the process keeps for itself besides its connections: the assets,
// the library, the event and worker threads' own.
constexpr std::size_t reserved_files = 64;

// The threads the searches share: a search spreads over every core while no
// other uses them, and meanwhile the others run on their worker alone, so
// that many searches at once cost no more threads than one.
struct SearchThreads {
  std::mutex mutex;
  WorkerPool pool{all_cores()};
};

// What the handlers answer from: read at start-up, then only read (the
// search threads are taken in turn).
struct Site {
  std::unique_ptr<TileStore> store;
  std::shared_ptr<const std::string> page;
  struct File {
    std::string content_type;
    std::shared_ptr<const std::string> bytes;
  };
  std::map<std::string, File, std::less<>> library;  // by request path
  std::unique_ptr<SearchThreads> search = std::make_unique<SearchThreads>();
};

// An empty string is no number here, so "?x=" is refused instead of being read as 0.
bool all_digits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// Whether an If-None-Match header names this ETag ("*" names any).
bool names_etag(std::string_view header, std::string_view etag) {
  std::size_t at = 0;
  while (at <= header.size()) {
    std::size_t end = header.find(',', at);
    if (end == std::string_view::npos) end = header.size();
    std::string_view tag = header.substr(at, end - at);
    while (!tag.empty() && (tag.front() == ' ' || tag.front() == '\t')) tag.remove_prefix(1);
    while (!tag.empty() && (tag.back() == ' ' || tag.back() == '\t')) tag.remove_suffix(1);
    if (tag.starts_with("W/")) tag.remove_prefix(2);
    if (tag == "*" || tag == etag) return true;
    at = end + 1;
  }
  return false;
}

Answer answer_page(Site& site, const Request&, std::string_view) {
  Reply reply;
  reply.content_type = "text/html; charset=utf-8";
  reply.body = site.page;
  reply.headers.emplace_back("Cache-Control", "no-cache");
  return reply;
}

Answer answer_library(Site& site, const Request& request, std::string_view) {
  const auto file = site.library.find(request.path);
  if (file == site.library.end()) return plain_reply(404, "no such page: " + quote(request.path));
  Reply reply;
  reply.content_type = file->second.content_type;
  reply.body = file->second.bytes;
  reply.headers.emplace_back("Cache-Control", "public, max-age=3600");
  return reply;
}

Answer answer_tile(Site& site, const Request& request, std::string_view path) {
  std::vector<std::string_view> parts;
  for (std::size_t at = 0; parts.size() <= 3;) {
    const std::size_t slash = path.find('/', at);
    parts.push_back(path.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at));
    if (slash == std::string_view::npos) break;
    at = slash + 1;
  }
  if (parts.size() != 3 || !parts[2].ends_with(".png")) {
    return plain_reply(404, "no such tile: tiles are /tiles/{z}/{x}/{y}.png");
  }
  parts[2].remove_suffix(4);
  const auto parsed = parse_map_tile_address(parts[0], parts[1], parts[2]);
  if (const auto* problem = std::get_if<Diagnostic>(&parsed)) {
    // Numbers that name no tile: there is none; anything else is malformed.
    const bool numbers = all_digits(parts[0]) && all_digits(parts[1]) && all_digits(parts[2]);
    return plain_reply(numbers ? 404 : 400, problem->message);
  }
  const MapTileAddress address = std::get<MapTileAddress>(parsed);
  Reply reply;
  const std::string etag = site.store->etag(address);
  reply.headers.emplace_back("ETag", etag);
  // Tiles change only with the user build files, which the ETag follows.
  reply.headers.emplace_back("Cache-Control", "no-cache");
  if (const auto condition = request.header("If-None-Match"); condition && names_etag(*condition, etag)) {
    reply.status = 304;
    return reply;
  }
  reply.content_type = "image/png";
  if ((reply.body = site.store->cached(address))) return reply;
  return Work([store = site.store.get(), address, reply]() mutable {
    reply.body = store->png(address);
    return reply;
  });
}

Answer answer_chunk(Site& site, const Request& request, std::string_view) {
  std::uint32_t xy[2];
  const char* names[2] = {"x", "y"};
  for (int k = 0; k < 2; ++k) {
    const auto text = request.query_value(names[k]);
    if (!text) return plain_reply(400, "give the world tile as ?x=..&y=..");
    std::uint64_t value = 0;
    const bool ok = all_digits(*text) && text->size() <= 10;
    for (const char c : *text) value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (!ok || value > UINT32_MAX) {
      return plain_reply(400,
                         std::string(names[k]) + " \"" + quote(*text) + "\" is not a whole number from 0 to 4294967295");
    }
    xy[k] = static_cast<std::uint32_t>(value);
  }
  return Work([store = site.store.get(), tile = WorldTile{xy[0], xy[1]}] {
    Reply reply;
    reply.content_type = "application/json";
    reply.headers.emplace_back("Cache-Control", "no-cache");
    reply.body = std::make_shared<const std::string>(chunk_facts_json(chunk_facts(tile, *store->builds())));
    return reply;
  });
}

Reply api_reply(const ApiAnswer& answer) {
  Reply reply;
  reply.status = answer.status;
  reply.content_type = answer.content_type;
  reply.headers.emplace_back("Cache-Control", "no-cache");
  reply.body = std::make_shared<const std::string>(answer.body);
  return reply;
}

ApiParams api_params(const Request& request) {
  ApiParams params;
  for (const auto& [name, value] : request.query) params.emplace(std::string(name), value);
  return params;
}

// A search generates chunks, so it waits for a worker like a tile.
Answer answer_find(Site& site, const Request& request, std::string_view) {
  return Work([store = site.store.get(), search = site.search.get(), params = api_params(request)] {
    std::unique_lock shared(search->mutex, std::try_to_lock);
    WorkerPool alone(1);
    return api_reply(find_api(params, *store->builds(), shared.owns_lock() ? search->pool : alone));
  });
}

Answer answer_place(Site&, const Request& request, std::string_view) {
  return api_reply(place_api(api_params(request)));
}

// Every page the server has, in one place. A route that ends in '/' takes
// every path under it; its handler gets the rest of the path after it.
struct Route {
  std::string_view path;
  Answer (*answer)(Site&, const Request&, std::string_view rest);
};
constexpr Route routes[] = {
    {"/", answer_page},
    {"/index.html", answer_page},
    {"/leaflet/", answer_library},
    {"/tiles/", answer_tile},
    {"/api/chunk", answer_chunk},
    {"/api/find", answer_find},
    {"/api/place", answer_place},
};

Answer route(Site& site, const Request& request) {
  if (request.method != "GET" && request.method != "HEAD") {
    constexpr std::string_view known[] = {"POST", "PUT", "DELETE", "OPTIONS", "PATCH", "CONNECT", "TRACE"};
    if (std::find(std::begin(known), std::end(known), request.method) == std::end(known)) {
      return plain_reply(400, "the method " + quote(request.method) + " is not one this server understands");
    }
    Reply reply = plain_reply(405, "only GET and HEAD are answered here");
    reply.headers.emplace_back("Allow", "GET, HEAD");
    return reply;
  }
  for (const Route& r : routes) {
    if (request.path == r.path) return r.answer(site, request, {});
    if (r.path.size() > 1 && r.path.ends_with('/') && request.path.starts_with(r.path)) {
      return r.answer(site, request, request.path.substr(r.path.size()));
    }
  }
  return plain_reply(404, "no such page: " + quote(request.path));
}

// A request whose answer a worker makes while its connection is suspended.
// It lives until the library reports the request completed.
struct Pending {
  MHD_Connection* connection = nullptr;
  int socket = -1;
  Work work;
  Reply reply;
  bool client_gone = false;
};

// Whether the client has closed its side (a browser that no longer wants the
// tile closes the connection). The connection is suspended, so the library
// neither reads from the socket nor closes it meanwhile.
bool client_gone(int socket) {
  pollfd watch{socket, POLLRDHUP, 0};
  return ::poll(&watch, 1, 0) > 0 && (watch.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

void release_body(void* kept) { delete static_cast<std::shared_ptr<const std::string>*>(kept); }

MHD_Result send_reply(MHD_Connection* connection, const Reply& reply) {
  MHD_Response* response = nullptr;
  if (reply.body && !reply.body->empty()) {
    auto* kept = new std::shared_ptr<const std::string>(reply.body);
    response = MHD_create_response_from_buffer_with_free_callback_cls(
        reply.body->size(), const_cast<char*>(reply.body->data()), release_body, kept);
    if (!response) release_body(kept);
  } else {
    response = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
  }
  if (!response) return MHD_NO;
  if (!reply.content_type.empty()) MHD_add_response_header(response, "Content-Type", reply.content_type.c_str());
  for (const auto& [name, value] : reply.headers) MHD_add_response_header(response, name.c_str(), value.c_str());
  const MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(reply.status), response);
  MHD_destroy_response(response);
  return queued;
}

MHD_Result collect_query(void* into, MHD_ValueKind, const char* key, const char* value) {
  std::string text = value ? value : "";
  text.resize(MHD_http_unescape(text.data()));
  static_cast<Request*>(into)->query.emplace_back(key, std::move(text));
  return MHD_YES;
}

MHD_Result collect_header(void* into, MHD_ValueKind, const char* key, const char* value) {
  static_cast<Request*>(into)->headers.emplace_back(key, value ? value : "");
  return MHD_YES;
}

// Paths reach the handlers as sent; query values are unescaped one by one.
std::size_t keep_escapes(void*, MHD_Connection*, char* text) { return std::strlen(text); }

using Clock = std::chrono::steady_clock;

// How often an event thread looks for connections past their deadline, and
// for a stop.
constexpr std::chrono::milliseconds deadline_check_interval{100};

// The kernel's share of each request (loopback, sockets) dwarfs the server's
// own, so a thread of events per four cores keeps up with a crowd without
// taking the cores the tile workers want.
unsigned default_event_threads() { return static_cast<unsigned>(std::clamp<std::size_t>(all_cores() / 4, 1, 4)); }

// An open connection as the event thread follows it. The library closes a
// connection that stays silent too long, but a client that sends a byte now
// and then is never silent: the head of each request must be in by a
// deadline, whatever comes meanwhile.
struct Watched {
  int socket = -1;
  Clock::time_point head_due = Clock::time_point::max();  // max while a request is answered
  bool cut = false;                                       // shut down, the library closes it next
};

}  // namespace

struct TileServer::State {
  Site site;
  TileServerSettings settings;
  int listener = -1;
  int port = 0;
  std::unique_ptr<WorkQueue> work;

  std::atomic<bool> stop_asked{false};  // set by stop(), from any thread

  // One event thread's own: its share of the connections, which the library
  // calls back about on that thread alone.
  struct Loop {
    State* server = nullptr;
    MHD_Daemon* daemon = nullptr;
    std::unordered_set<Watched*> watched;

    // Shuts down the connections whose request head is late; the library
    // then sees them end and closes them as it closes any other.
    void cut_late_heads(Clock::time_point now);
    void events();
  };
  std::atomic<std::uint64_t> late_heads{0};

  std::atomic<std::uint64_t> abandoned{0};
  std::atomic<std::uint64_t> busy{0};
  std::atomic<std::uint64_t> refused{0};
  // Open connections: taken when the library accepts one, given back when it closes.
  std::atomic<std::size_t> connections{0};

  MHD_Result answer(MHD_Connection* connection, const char* url, const char* method, std::size_t* upload_size,
                    void** request_state);
  MHD_Result hand_over(MHD_Connection* connection, Work job, void** request_state);
  // Starts one loop on the listening socket; null when the library cannot.
  std::unique_ptr<Loop> start_loop(int listener);
};

namespace {

Watched* watched_of(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
  return info ? static_cast<Watched*>(info->socket_context) : nullptr;
}

}  // namespace

namespace {
// Marks a request whose head has been read. The library keeps a connection
// open only for an answer given after the request has been read whole.
char head_read;
}  // namespace

MHD_Result TileServer::State::answer(MHD_Connection* connection, const char* url, const char* method,
                                     std::size_t* upload_size, void** request_state) {
  if (*request_state == nullptr) {
    *request_state = &head_read;
    return MHD_YES;
  }
  if (*upload_size != 0) {
    *upload_size = 0;  // a body is never wanted: it is read and let go
    return MHD_YES;
  }
  if (*request_state != &head_read) {
    // Back from a worker.
    const auto* pending = static_cast<Pending*>(*request_state);
    return pending->client_gone ? MHD_NO : send_reply(connection, pending->reply);
  }
  // The head is in: from now on the connection waits for the client at most
  // the idle timeout at a time.
  if (Watched* w = watched_of(connection)) w->head_due = Clock::time_point::max();
  MHD_set_connection_option(connection, MHD_CONNECTION_OPTION_TIMEOUT,
                            static_cast<unsigned>(settings.idle_timeout.count()));
  Request request;
  request.method = method;
  request.path = url;
  MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, collect_query, &request);
  MHD_get_connection_values(connection, MHD_HEADER_KIND, collect_header, &request);

  std::size_t target = request.path.size();
  for (const auto& [key, value] : request.query) target += key.size() + value.size() + 2;
  const MHD_ConnectionInfo* head = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE);
  if (target > settings.max_head_bytes) return send_reply(connection, plain_reply(414, "the address is too long"));
  if (head && head->header_size > settings.max_head_bytes) {
    return send_reply(connection, plain_reply(431, "the request's headers are too long"));
  }

  Answer answer = route(site, request);
  if (Reply* reply = std::get_if<Reply>(&answer)) return send_reply(connection, *reply);
  return hand_over(connection, std::get<Work>(std::move(answer)), request_state);
}

MHD_Result TileServer::State::hand_over(MHD_Connection* connection, Work job, void** request_state) {
  auto* pending = new Pending{};
  *request_state = pending;
  pending->connection = connection;
  pending->work = std::move(job);
  if (const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD)) {
    pending->socket = info->connect_fd;
  }
  // Suspended before it is offered, so that a worker never resumes a
  // connection that is not yet suspended.
  MHD_suspend_connection(connection);
  const bool queued = work->offer(WorkQueue::Item{
          .run =
              [this, pending] {
                if (pending->socket >= 0 && client_gone(pending->socket)) {
                  pending->client_gone = true;
                  ++abandoned;
                } else {
                  try {
                    pending->reply = pending->work();
                  } catch (const std::exception& e) {
                    pending->reply = plain_reply(500, std::string("the answer could not be made: ") + e.what());
                  }
                }
                pending->work = nullptr;
                MHD_resume_connection(pending->connection);
              },
          .drop =
              [pending] {
                pending->work = nullptr;
                pending->reply = plain_reply(503, "the server is stopping");
                MHD_resume_connection(pending->connection);
              },
      });
  if (!queued) {
    ++busy;
    pending->work = nullptr;
    pending->reply = plain_reply(503, "the server is busy making other tiles; ask again in a moment");
    pending->reply.headers.emplace_back("Retry-After", "1");
    MHD_resume_connection(connection);
  }
  return MHD_YES;
}

namespace {

struct Listener {
  int socket = -1;
  int port = 0;
};

std::variant<Listener, TileServer::Refusal> listen_on(const std::string& host, int port) {
  const std::string where = (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" +
                            std::to_string(port);
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (const int error = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found); error != 0) {
    return TileServer::Refusal{Diagnostic{"cannot listen on " + where + ": " + ::gai_strerror(error)}};
  }
  const int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, found->ai_protocol);
  if (fd < 0) {
    ::freeaddrinfo(found);
    return TileServer::Refusal{Diagnostic{"cannot listen on " + where + ": " + std::strerror(errno)}};
  }
  // Reuse of an address left in TIME_WAIT only: never a share of a port
  // another server listens on, so that a second server on a taken port fails.
  const int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  const bool bound = ::bind(fd, found->ai_addr, found->ai_addrlen) == 0 && ::listen(fd, SOMAXCONN) == 0;
  const int error = errno;
  ::freeaddrinfo(found);
  if (!bound) {
    ::close(fd);
    if (error == EADDRINUSE) {
      return TileServer::Refusal{Diagnostic{"port " + std::to_string(port) + " on " + host +
                                            " is in use; choose another with --port N"},
                                 true};
    }
    return TileServer::Refusal{Diagnostic{"cannot listen on " + where + ": " + std::strerror(error)}};
  }
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  const int bound_port = address.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port)
                                                       : ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
  return Listener{fd, bound_port};
}

std::size_t open_file_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
  return static_cast<std::size_t>(limit.rlim_cur);
}

}  // namespace

std::size_t raise_open_file_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
  return open_file_limit();
}

std::variant<std::unique_ptr<TileServer>, TileServer::Refusal> TileServer::open(const TileServerSettings& settings) {
  auto atlas = load_atlas(settings.assets);
  if (auto* error = std::get_if<Diagnostic>(&atlas)) return Refusal{*error};
  auto library = read_leaflet(settings.leaflet);
  if (auto* error = std::get_if<Diagnostic>(&library)) return Refusal{*error};

  auto state = std::make_unique<State>();
  state->settings = settings;
  if (state->settings.max_connections == 0) {
    const std::size_t files = open_file_limit();
    state->settings.max_connections = static_cast<unsigned>(std::clamp<std::size_t>(
        files > reserved_files ? files - reserved_files : 1, 1, default_max_connections));
  }
  Site& site = state->site;
  site.store = std::make_unique<TileStore>(std::get<engine::Image>(std::move(atlas)), settings.assets, settings.store);
  site.page = std::make_shared<const std::string>(map_page_html(MapPageSettings{}));
  for (LibraryFile& file : std::get<std::vector<LibraryFile>>(library)) {
    site.library.emplace("/leaflet/" + file.name,
                         Site::File{file.content_type, std::make_shared<const std::string>(std::move(file.bytes))});
  }

  auto listener = listen_on(settings.bind, settings.port);
  if (auto* refusal = std::get_if<Refusal>(&listener)) return std::move(*refusal);
  state->listener = std::get<Listener>(listener).socket;
  state->port = std::get<Listener>(listener).port;
  const unsigned workers = settings.threads == 0 ? static_cast<unsigned>(all_cores()) : settings.threads;
  state->work = std::make_unique<WorkQueue>(workers, settings.queue);
  return std::unique_ptr<TileServer>(new TileServer(std::move(state)));
}

TileServer::TileServer(std::unique_ptr<State> state) : state_(std::move(state)) {}

TileServer::~TileServer() {
  stop();
  if (state_->listener >= 0) ::close(state_->listener);
}

int TileServer::port() const { return state_->port; }

void TileServer::State::Loop::cut_late_heads(Clock::time_point now) {
  for (Watched* w : watched) {
    if (w->cut || now < w->head_due) continue;
    ::shutdown(w->socket, SHUT_RDWR);
    w->cut = true;
    ++server->late_heads;
  }
}

// An event loop: its connections and the library's own timeouts for them,
// the head deadlines, and stop(), all on one thread. The library waits for
// its sockets itself, at most until the next look at the deadlines, which is
// also as long as a stop waits to be seen.
void TileServer::State::Loop::events() {
  Clock::time_point next_check = Clock::now() + deadline_check_interval;
  while (!server->stop_asked) {
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next_check - Clock::now()).count();
    MHD_run_wait(daemon, static_cast<std::int32_t>(std::clamp<long long>(wait, 0, deadline_check_interval.count())));
    const Clock::time_point now = Clock::now();
    if (now >= next_check) {
      cut_late_heads(now);
      next_check = now + deadline_check_interval;
    }
  }
}

std::unique_ptr<TileServer::State::Loop> TileServer::State::start_loop(int listener) {
  auto loop = std::make_unique<Loop>();
  loop->server = this;
  // The request line and headers are read into the connection's memory, which
  // must also hold the reply's head; room for twice the limit lets the
  // handler see, and answer, a head somewhat beyond it.
  const std::size_t connection_memory = 2 * settings.max_head_bytes + 16384;
  const MHD_AccessHandlerCallback on_request = [](void* loop, MHD_Connection* connection, const char* url,
                                                  const char* method, const char*, const char*,
                                                  std::size_t* upload_size, void** request_state) {
    return static_cast<Loop*>(loop)->server->answer(connection, url, method, upload_size, request_state);
  };
  // After an answer a kept-alive connection may wait the idle timeout before
  // its next request, whose head then has the header timeout to come in.
  const MHD_RequestCompletedCallback on_completed = [](void* loop, MHD_Connection* connection, void** request_state,
                                                       MHD_RequestTerminationCode) {
    const TileServerSettings& settings = static_cast<Loop*>(loop)->server->settings;
    if (*request_state != &head_read) delete static_cast<Pending*>(*request_state);
    *request_state = nullptr;
    if (Watched* w = watched_of(connection)) {
      w->head_due = Clock::now() + settings.idle_timeout + settings.header_timeout;
    }
  };
  // A new connection has the header timeout to send its first request's head:
  // the library closes it after that long a silence, the deadline after that
  // long in all.
  const MHD_NotifyConnectionCallback on_connection = [](void* loop_cls, MHD_Connection* connection,
                                                        void** socket_context, MHD_ConnectionNotificationCode code) {
    Loop& loop = *static_cast<Loop*>(loop_cls);
    State& s = *loop.server;
    if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
      --s.connections;
      auto* w = static_cast<Watched*>(*socket_context);
      loop.watched.erase(w);
      delete w;
      *socket_context = nullptr;
      return;
    }
    auto* w = new Watched{};
    if (const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD)) {
      w->socket = info->connect_fd;
    }
    w->head_due = Clock::now() + s.settings.header_timeout;
    if (w->socket < 0) w->cut = true;  // nothing to shut down; the library's timeout alone applies
    loop.watched.insert(w);
    *socket_context = w;
    MHD_set_connection_option(connection, MHD_CONNECTION_OPTION_TIMEOUT,
                              static_cast<unsigned>(s.settings.header_timeout.count()));
  };
  // Beyond the limit a connection is closed as soon as it is taken, rather
  // than left waiting unanswered in the system's queue. Its place is taken
  // here, so that loops taking connections at the same moment cannot pass
  // the limit together; it is given back when the connection closes.
  const MHD_AcceptPolicyCallback on_accept = [](void* state, const sockaddr*, socklen_t) {
    State& s = *static_cast<State*>(state);
    if (s.connections.fetch_add(1) < s.settings.max_connections) return MHD_YES;
    --s.connections;
    ++s.refused;
    return MHD_NO;
  };
  // The library's own limit, which would leave new connections unanswered
  // instead, lies beyond ours: it counts a closed connection a little longer.
  const unsigned library_limit = settings.max_connections + 64;
  loop->daemon = MHD_start_daemon(
      MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME, 0, on_accept, this, on_request, loop.get(),
      MHD_OPTION_LISTEN_SOCKET, listener, MHD_OPTION_CONNECTION_LIMIT, library_limit,
      MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(settings.idle_timeout.count()),
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, connection_memory, MHD_OPTION_NOTIFY_COMPLETED, on_completed, loop.get(),
      MHD_OPTION_NOTIFY_CONNECTION, on_connection, loop.get(), MHD_OPTION_UNESCAPE_CALLBACK, keep_escapes, nullptr,
      MHD_OPTION_END);
  if (!loop->daemon) return nullptr;
  return loop;
}

bool TileServer::run() {
  State& s = *state_;
  if (s.stop_asked || s.listener < 0) return s.stop_asked;
  // Every loop takes new connections from the one listening socket, each
  // through a descriptor of its own, which its library closes when it stops.
  std::vector<std::unique_ptr<State::Loop>> loops;
  const unsigned count = s.settings.event_threads == 0 ? default_event_threads() : s.settings.event_threads;
  for (unsigned k = 0; k < count; ++k) {
    const int listener = k == 0 ? s.listener : ::fcntl(s.listener, F_DUPFD_CLOEXEC, 0);
    std::unique_ptr<State::Loop> loop = listener >= 0 ? s.start_loop(listener) : nullptr;
    if (!loop) {
      if (k > 0 && listener >= 0) ::close(listener);
      for (const auto& started : loops) MHD_stop_daemon(started->daemon);
      if (k > 0) s.listener = -1;  // closed with the first loop's library
      return false;
    }
    loops.push_back(std::move(loop));
  }
  s.listener = -1;

  std::vector<std::thread> threads;
  for (std::size_t k = 1; k < loops.size(); ++k) threads.emplace_back([&loop = *loops[k]] { loop.events(); });
  loops[0]->events();
  for (std::thread& t : threads) t.join();
  // Requests still waiting for a worker are answered before the connections go.
  s.work->close();
  for (const auto& loop : loops) {
    MHD_run(loop->daemon);
    MHD_stop_daemon(loop->daemon);
  }
  return true;
}

void TileServer::stop() { state_->stop_asked = true; }

TileStore& TileServer::store() { return *state_->site.store; }

TileServerStats TileServer::stats() const {
  return {state_->abandoned.load(), state_->busy.load(), state_->refused.load(), state_->late_heads.load()};
}
