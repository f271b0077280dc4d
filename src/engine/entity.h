#pragma once
// Entity ids: a slot index plus a generation, so that an id kept after its
// entity was removed is recognised as stale instead of aliasing a new entity.
#include <cstdint>
#include <functional>

namespace engine {

struct Entity {
  std::uint32_t index = UINT32_MAX;
  std::uint32_t generation = 0;

  friend bool operator==(Entity, Entity) = default;
  bool is_null() const { return index == UINT32_MAX; }
};

inline constexpr Entity null_entity{};

}  // namespace engine

template <>
struct std::hash<engine::Entity> {
  std::size_t operator()(engine::Entity e) const noexcept {
    return std::hash<std::uint64_t>{}((std::uint64_t{e.generation} << 32) | e.index);
  }
};
