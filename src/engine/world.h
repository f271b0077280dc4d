#pragma once
// The entity store: entity slots, one sparse set per component type, one value
// per resource type with the tick of its last change.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "base/fail.h"
#include "engine/entity.h"
#include "engine/type_id.h"

namespace engine {

// Parent/child links kept by the world so that removal can be recursive.
struct Parent {
  Entity entity;
};
struct Children {
  std::vector<Entity> entities;
};

namespace detail {

inline constexpr std::uint32_t no_slot = UINT32_MAX;
inline constexpr std::uint32_t max_component_types = 64;

struct StorageBase {
  virtual ~StorageBase() = default;
  virtual void remove(std::uint32_t entity_index) = 0;
  virtual std::size_t size() const = 0;
};

// Sparse set: dense arrays of entities and values, plus a sparse map from
// entity index to dense position. Removal swaps the last element into the hole.
template <class T>
struct Storage final : StorageBase {
  std::vector<std::uint32_t> sparse;
  std::vector<Entity> entities;
  std::vector<T> values;

  T* get(Entity e) {
    if (e.index >= sparse.size()) return nullptr;
    const std::uint32_t slot = sparse[e.index];
    if (slot == no_slot || entities[slot] != e) return nullptr;
    return &values[slot];
  }

  // Returns true when the entity did not have the component before.
  template <class V>
  bool insert(Entity e, V&& value) {
    if (e.index >= sparse.size()) sparse.resize(std::max<std::size_t>(e.index + 1, sparse.size() * 2), no_slot);
    std::uint32_t& slot = sparse[e.index];
    if (slot != no_slot) {
      values[slot] = std::forward<V>(value);
      return false;
    }
    slot = static_cast<std::uint32_t>(entities.size());
    entities.push_back(e);
    values.push_back(std::forward<V>(value));
    return true;
  }

  void remove(std::uint32_t entity_index) override {
    const std::uint32_t slot = sparse[entity_index];
    const std::uint32_t last = static_cast<std::uint32_t>(entities.size() - 1);
    if (slot != last) {
      entities[slot] = entities[last];
      values[slot] = std::move(values[last]);
      sparse[entities[slot].index] = slot;
    }
    entities.pop_back();
    values.pop_back();
    sparse[entity_index] = no_slot;
  }

  std::size_t size() const override { return entities.size(); }
};

struct ResourceBase {
  virtual ~ResourceBase() = default;
  std::uint32_t changed_tick = 0;
};

template <class T>
struct Resource final : ResourceBase {
  explicit Resource(T v) : value(std::move(v)) {}
  T value;
};

}  // namespace detail

class World {
 public:
  World() = default;
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // --- entities ---------------------------------------------------------
  // A reserved entity is alive but has no components, so no query sees it.
  Entity reserve_entity();
  bool alive(Entity e) const {
    return e.index < slots_.size() && slots_[e.index].alive && slots_[e.index].generation == e.generation;
  }
  // Removes the entity with all its descendants; a dead id is ignored.
  void despawn_recursive(Entity e);
  // Makes child a child of parent (detaching it from a previous parent).
  void set_parent(Entity child, Entity parent);
  // Gives children[i] the component values[i] and makes it a child of parent,
  // in one pass: what insert and set_parent do one entity at a time, for the
  // hundreds of tiles of a tilemap. Dead children are skipped; with a dead
  // parent the components still go in and no link is made.
  template <class T>
  void insert_children(Entity parent, std::span<const Entity> children, std::span<T> values);
  std::size_t entity_count() const { return live_count_; }

  // --- components -------------------------------------------------------
  template <class T>
  void insert(Entity e, T&& value) {
    using V = std::remove_cvref_t<T>;
    if (!alive(e)) return;
    const std::uint32_t id = detail::component_index<V>();
    storage<V>().insert(e, std::forward<T>(value));
    slots_[e.index].mask |= std::uint64_t{1} << id;
  }

  template <class T>
  T* get(Entity e) {
    auto* s = find_storage<T>();
    return s ? s->get(e) : nullptr;
  }

  template <class T>
  bool has(Entity e) {
    return get<T>(e) != nullptr;
  }

  template <class T>
  detail::Storage<T>& storage() {
    const std::uint32_t id = detail::component_index<T>();
    if (id >= detail::max_component_types) fail("too many component types: " + std::to_string(id + 1));
    if (id >= storages_.size()) storages_.resize(id + 1);
    if (!storages_[id]) storages_[id] = std::make_unique<detail::Storage<T>>();
    return static_cast<detail::Storage<T>&>(*storages_[id]);
  }

  template <class T>
  detail::Storage<T>* find_storage() {
    const std::uint32_t id = detail::component_index<T>();
    if (id >= storages_.size() || !storages_[id]) return nullptr;
    return static_cast<detail::Storage<T>*>(storages_[id].get());
  }

  // --- resources --------------------------------------------------------
  template <class T>
  void insert_resource(T value) {
    const std::uint32_t id = detail::resource_index<T>();
    if (id >= resources_.size()) resources_.resize(id + 1);
    resources_[id] = std::make_unique<detail::Resource<T>>(std::move(value));
    resources_[id]->changed_tick = advance_tick();
  }

  template <class T>
  bool has_resource() const {
    const std::uint32_t id = detail::resource_index<T>();
    return id < resources_.size() && resources_[id] != nullptr;
  }

  template <class T>
  detail::Resource<T>& resource_cell() {
    const std::uint32_t id = detail::resource_index<T>();
    if (id >= resources_.size() || !resources_[id]) fail(std::string("missing resource ") + typeid(T).name());
    return static_cast<detail::Resource<T>&>(*resources_[id]);
  }

  // Direct access for the engine and tests; systems go through Res/ResMut.
  template <class T>
  T& resource() {
    return resource_cell<T>().value;
  }

  // --- change ticks -----------------------------------------------------
  std::uint32_t tick() const { return tick_; }
  std::uint32_t advance_tick() { return ++tick_; }

 private:
  struct Slot {
    std::uint32_t generation = 0;
    bool alive = false;
    std::uint64_t mask = 0;
  };

  void despawn_one(Entity e);

  std::vector<Slot> slots_;
  std::vector<std::uint32_t> free_;
  std::size_t live_count_ = 0;
  std::vector<std::unique_ptr<detail::StorageBase>> storages_;
  std::vector<std::unique_ptr<detail::ResourceBase>> resources_;
  std::vector<Entity> despawn_stack_;
  std::uint32_t tick_ = 0;
};

template <class T>
void World::insert_children(Entity parent, std::span<const Entity> children, std::span<T> values) {
  static_assert(!std::is_same_v<T, Parent> && !std::is_same_v<T, Children>, "links are made by the call itself");
  if (children.size() != values.size()) fail_length_mismatch("the child values", children.size(), values.size());
  detail::Storage<T>& store = storage<T>();
  const std::uint64_t value_bit = std::uint64_t{1} << detail::component_index<T>();
  const bool link = alive(parent);
  detail::Storage<Parent>& links = storage<Parent>();
  const std::uint64_t parent_bit = std::uint64_t{1} << detail::component_index<Parent>();
  Children* list = nullptr;
  if (link) {
    if (!has<Children>(parent)) insert(parent, Children{});
    list = get<Children>(parent);
    // Grown geometrically, so that many small batches stay linear.
    const std::size_t needed = list->entities.size() + children.size();
    if (needed > list->entities.capacity()) list->entities.reserve(std::max(needed, 2 * list->entities.capacity()));
  }
  for (std::size_t i = 0; i < children.size(); ++i) {
    const Entity e = children[i];
    if (!alive(e)) continue;
    store.insert(e, std::move(values[i]));
    slots_[e.index].mask |= value_bit;
    if (!link || e == parent) continue;
    if ((slots_[e.index].mask & parent_bit) != 0) {
      // Already someone's child: the general path detaches it first. It adds
      // no Children component, so `list` stays where it is.
      set_parent(e, parent);
      continue;
    }
    links.insert(e, Parent{parent});
    slots_[e.index].mask |= parent_bit;
    list->entities.push_back(e);
  }
}

}  // namespace engine
