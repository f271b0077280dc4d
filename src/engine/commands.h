#pragma once
// The deferred command buffer. Systems queue entity changes here; the engine
// applies them in order at the end of the stage. Ids handed out by spawn and
// reserve are valid at once, so later commands may refer to them.
#include <cstddef>
#include <memory>
#include <new>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/world.h"

namespace engine {

class Commands {
 public:
  explicit Commands(World& world) : world_(&world) {}
  Commands(const Commands&) = delete;
  Commands& operator=(const Commands&) = delete;
  ~Commands() { discard(); }

  Entity reserve() { return world_->reserve_entity(); }

  template <class... C>
  Entity spawn(C&&... components) {
    const Entity e = reserve();
    if constexpr (sizeof...(C) > 0) insert(e, std::forward<C>(components)...);
    return e;
  }

  template <class... C>
  void insert(Entity e, C&&... components) {
    using Payload = std::tuple<Entity, std::remove_cvref_t<C>...>;
    push<Payload>(
        [](World& w, Payload& p) {
          std::apply([&w](Entity target, auto&... values) { (w.insert(target, std::move(values)), ...); }, p);
        },
        Payload{e, std::forward<C>(components)...});
  }

  void set_parent(Entity child, Entity parent) {
    push<std::pair<Entity, Entity>>([](World& w, std::pair<Entity, Entity>& p) { w.set_parent(p.first, p.second); },
                                    {child, parent});
  }

  // Spawns one child of parent per value, in order, each carrying its value.
  // The new ids are written to ids (as long as values) and are valid at once.
  // One command for all of them: a tilemap's tiles cost no command each.
  template <class C>
  void spawn_children(Entity parent, std::vector<C> values, std::span<Entity> ids) {
    if (ids.size() != values.size()) fail_length_mismatch("the child values", ids.size(), values.size());
    struct Payload {
      Entity parent;
      std::vector<Entity> children;
      std::vector<C> values;
    };
    Payload payload{parent, std::vector<Entity>(values.size()), std::move(values)};
    for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = payload.children[i] = reserve();
    push<Payload>(
        [](World& w, Payload& p) {
          w.insert_children(p.parent, std::span<const Entity>(p.children), std::span<C>(p.values));
        },
        std::move(payload));
  }

  // Removes the entity and all its descendants; an entity already gone is ignored.
  void despawn_recursive(Entity e) {
    push<Entity>([](World& w, Entity& target) { w.despawn_recursive(target); }, Entity{e});
  }

  std::size_t pending() const { return commands_.size(); }

  // Applies every queued command in order and empties the buffer. The memory
  // is kept for the next stage.
  void apply();

 private:
  struct Command {
    void (*run)(World&, void*);
    void (*destroy)(void*);
    void* payload;
  };

  // Payloads live in fixed blocks that never move, so they need no relocation.
  static constexpr std::size_t block_size = 64 * 1024;
  struct Block {
    std::unique_ptr<std::byte[]> bytes;
    std::size_t size;
  };

  void* allocate(std::size_t size, std::size_t align);
  void discard();

  template <class P, class F>
  void push(F, P&& payload) {
    static_assert(std::is_empty_v<F>, "command functions carry no state");
    void* memory = allocate(sizeof(P), alignof(P));
    ::new (memory) P(std::move(payload));
    commands_.push_back(Command{[](World& w, void* p) {
                                  P& value = *static_cast<P*>(p);
                                  F{}(w, value);
                                  value.~P();
                                },
                                [](void* p) { static_cast<P*>(p)->~P(); }, memory});
  }

  World* world_;
  std::vector<Command> commands_;
  std::vector<Block> blocks_;
  std::size_t block_ = 0;
  std::size_t offset_ = 0;
};

}  // namespace engine
