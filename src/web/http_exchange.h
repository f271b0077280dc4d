#pragma once
// One request and its answer as the map server's handlers see them, apart
// from the HTTP library: a handler reads a Request and returns a Reply made
// at once, or Work that makes the Reply on the server's worker threads (a
// tile, a chunk's facts) while the connection waits without holding a thread.
//
//   if (!request.query_value("x")) return plain_reply(400, "give the world tile as ?x=..&y=..");
//   return Work([tile] { Reply reply; reply.body = ...; return reply; });
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

struct Request {
  std::string_view method;
  std::string_view path;  // as sent: no escape is undone, so "%2F" never becomes a "/"
  std::vector<std::pair<std::string_view, std::string>> query;  // names as sent, values unescaped
  std::vector<std::pair<std::string_view, std::string_view>> headers;

  std::optional<std::string_view> query_value(std::string_view name) const;
  // Header names match whatever their case.
  std::optional<std::string_view> header(std::string_view name) const;
};

struct Reply {
  int status = 200;
  std::string content_type;
  // Shared, so that a tile in the cache goes out without a copy.
  std::shared_ptr<const std::string> body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// Runs on a worker thread; may read only what it captured.
using Work = std::function<Reply()>;
using Answer = std::variant<Reply, Work>;

// A one-line plain-text reason for a status.
Reply plain_reply(int status, std::string_view reason);
// What a request said, cut to a length fit to quote in a reason, with control
// characters shown as '?'.
std::string quote(std::string_view text);
