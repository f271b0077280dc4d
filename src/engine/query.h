#pragma once
// Queries over one or more component types, with mutable access. Iteration
// walks the dense array of the first type and looks the others up; entities
// lacking any of them are skipped.
#include <cstddef>
#include <tuple>

#include "engine/world.h"

namespace engine {

template <class... C>
class Query {
  static_assert(sizeof...(C) > 0, "a query names at least one component");

 public:
  explicit Query(World& world) : world_(&world) {}

  // Calls f(entity, components&...) for every entity that has all of C.
  // Structural changes go through Commands, so the storages stay put meanwhile.
  template <class F>
  void each(F&& f) {
    using First = std::remove_const_t<std::tuple_element_t<0, std::tuple<C...>>>;
    auto* first = world_->template find_storage<First>();
    if (!first) return;
    for (std::size_t i = 0; i < first->entities.size(); ++i) {
      const Entity e = first->entities[i];
      call_with(f, e, first->values[i]);
    }
  }

  // The components of one entity, or nullopt-like nullptrs when it lacks one.
  template <class T>
  T* get(Entity e) {
    return world_->template get<std::remove_const_t<T>>(e);
  }

  std::size_t count() {
    std::size_t n = 0;
    each([&n](Entity, C&...) { ++n; });
    return n;
  }

 private:
  // Calls f when e has the other components too; an entity that lacks one
  // is not part of the query.
  template <class F, class First>
  void call_with(F& f, Entity e, First& first_value) {
    call_rest<1>(f, e, std::tuple<First&>{first_value});
  }

  template <std::size_t I, class F, class Found>
  void call_rest(F& f, Entity e, Found found) {
    if constexpr (I == sizeof...(C)) {
      std::apply([&](auto&... values) { f(e, values...); }, found);
    } else {
      using T = std::remove_const_t<std::tuple_element_t<I, std::tuple<C...>>>;
      T* value = world_->template get<T>(e);
      if (!value) return;
      call_rest<I + 1>(f, e, std::tuple_cat(found, std::tuple<T&>{*value}));
    }
  }

  World* world_;
};

}  // namespace engine
