#pragma once
// The small argument reader of quorven-map: positional words and strict
// unsigned numbers, nothing more.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

// Decimal digits only (no sign, blank or prefix) with a value in 0..4294967295.
std::optional<std::uint32_t> parse_u32(std::string_view text);

// Hands out the arguments of one verb in order.
class ArgReader {
 public:
  explicit ArgReader(std::span<const std::string_view> args) : args_(args) {}

  std::optional<std::string_view> word();
  std::optional<std::uint32_t> u32();
  // True once every argument has been taken.
  bool done() const { return next_ == args_.size(); }

 private:
  std::span<const std::string_view> args_;
  std::size_t next_ = 0;
};

std::vector<std::string_view> to_views(int argc, const char* const* argv);
