/*
 * Looks up query values and headers in a Request and builds plain-text replies; quote makes
 * request text fit for those.
 */
#include "web/http_exchange.h"

#include <strings.h>

namespace {

// Reasons quote at most this much of what a request said.
constexpr std::size_t quoted = 80;

}  // namespace

std::optional<std::string_view> Request::query_value(std::string_view name) const {
  for (const auto& [key, value] : query) {
    // The first match wins. The view points into the Request, so it must not outlive it.
    if (key == name) return value;
  }
  return std::nullopt;
}

std::optional<std::string_view> Request::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    // Sizes are compared first, as strncasecmp alone would accept a longer name that merely starts
    // with this key.
    if (key.size() == name.size() && ::strncasecmp(key.data(), name.data(), key.size()) == 0) return value;
  }
  return std::nullopt;
}

Reply plain_reply(int status, std::string_view reason) {
  Reply reply;
  reply.status = status;
  reply.content_type = "text/plain; charset=utf-8";
  reply.body = std::make_shared<const std::string>(std::string(reason) + "\n");
  return reply;
}

std::string quote(std::string_view text) {
  std::string s(text.substr(0, quoted));
  for (char& c : s) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return s + (text.size() > quoted ? "..." : "");
}
