#pragma once
// Dense small integers for component and resource types, assigned on first use.
// Components and resources are counted separately: component indices are bits
// of each entity's component mask.
#include <atomic>
#include <cstdint>

namespace engine::detail {

template <class Family>
std::uint32_t next_index() {
  static std::atomic<std::uint32_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed);
}

struct ComponentFamily;
struct ResourceFamily;

// Initialised before main, so reading one costs no guard check on hot paths.
// (So no static initialiser may use a component or resource type.)
template <class Family, class T>
inline const std::uint32_t type_index = next_index<Family>();

template <class T>
std::uint32_t component_index() {
  return type_index<ComponentFamily, T>;
}

template <class T>
std::uint32_t resource_index() {
  return type_index<ResourceFamily, T>;
}

}  // namespace engine::detail
