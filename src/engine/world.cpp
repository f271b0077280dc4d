/*
 * Hands out entity slots, keeps the Parent and Children components in step, and removes whole
 * subtrees. A removed entity's index goes to a free list that reserve_entity() draws on before
 * growing the slots. Each slot's mask records which storages hold the entity, and despawn_one()
 * relies on it to empty exactly those.
 */
#include "engine/world.h"

#include <algorithm>
#include <bit>

namespace engine {

Entity World::reserve_entity() {
  std::uint32_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    index = static_cast<std::uint32_t>(slots_.size());
    if (index == UINT32_MAX) fail("entity index space exhausted at " + std::to_string(index));
    slots_.emplace_back();
  }
  Slot& slot = slots_[index];
  slot.alive = true;
  slot.mask = 0;
  ++live_count_;
  return Entity{index, slot.generation};
}

void World::set_parent(Entity child, Entity parent) {
  if (!alive(child) || !alive(parent) || child == parent) return;
  const std::uint64_t parent_bit = std::uint64_t{1} << detail::component_index<Parent>();
  if ((slots_[child.index].mask & parent_bit) != 0) {
    Parent* old = get<Parent>(child);
    if (old->entity == parent) return;
    if (Children* siblings = get<Children>(old->entity)) std::erase(siblings->entities, child);
  }
  // Overwrites an existing Parent in place, so only the old sibling list needed cleaning above.
  insert(child, Parent{parent});
  Children* children = get<Children>(parent);
  if (!children) {
    insert(parent, Children{});
    // Looked up after the insert, which may move the stored values.
    children = get<Children>(parent);
    children->entities.reserve(16);
  }
  children->entities.push_back(child);
}

void World::despawn_recursive(Entity e) {
  if (!alive(e)) return;
  // Only the root needs detaching: every other removed entity's parent goes too.
  if (Parent* parent = get<Parent>(e)) {
    if (Children* siblings = get<Children>(parent->entity)) std::erase(siblings->entities, e);
  }
  despawn_stack_.clear();
  despawn_stack_.push_back(e);
  while (!despawn_stack_.empty()) {
    const Entity current = despawn_stack_.back();
    despawn_stack_.pop_back();
    if (!alive(current)) continue;
    if (Children* children = get<Children>(current)) {
      // Copied out first, because despawn_one() destroys this list with its component.
      despawn_stack_.insert(despawn_stack_.end(), children->entities.begin(), children->entities.end());
    }
    despawn_one(current);
  }
}

void World::despawn_one(Entity e) {
  Slot& slot = slots_[e.index];
  std::uint64_t mask = slot.mask;
  while (mask != 0) {
    const int id = std::countr_zero(mask);
    // Clears the lowest set bit: mask 0b1010 visits storage 1, then 3.
    mask &= mask - 1;
    storages_[id]->remove(e.index);
  }
  slot.mask = 0;
  slot.alive = false;
  // Makes old ids fail alive(): index 5 of generation 0 returns as 5 of generation 1.
  ++slot.generation;
  free_.push_back(e.index);
  --live_count_;
}

}  // namespace engine
