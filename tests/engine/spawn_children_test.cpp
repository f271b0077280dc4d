/*
 * Tests the spawning of many children under one parent, through the command queue and directly on
 * the world. Commands are queued first and take effect in apply(), in the order they were queued,
 * so the tests arrange their calls around that point and then read the Children and Parent links
 * from both sides.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "engine/app.h"

namespace {

using namespace engine;

struct Value {
  int v = 0;
};

class SpawnChildrenTest : public ::testing::Test {
 protected:
  // app must stay the first member: the two references below are initialized from it, and members
  // are built in declaration order.
  App app{"."};
  World& world = app.world();
  Commands& commands = app.commands();
};

TEST_F(SpawnChildrenTest, EveryValueGetsAChildOfTheParentInOrder) {
  const Entity parent = commands.spawn(Value{-1});
  std::array<Entity, 3> ids;
  commands.spawn_children(parent, std::vector<Value>{{10}, {11}, {12}}, std::span<Entity>(ids));
  EXPECT_TRUE(world.alive(ids[0])) << "ids are valid before the commands are applied";
  commands.apply();

  ASSERT_NE(world.get<Children>(parent), nullptr);
  EXPECT_EQ(world.get<Children>(parent)->entities, (std::vector<Entity>{ids[0], ids[1], ids[2]}));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(world.get<Value>(ids[i])->v, 10 + i);
    EXPECT_EQ(world.get<Parent>(ids[i])->entity, parent);
  }
  commands.despawn_recursive(parent);
  commands.apply();
  // The parent and its three children were the only entities, so a recursive despawn brings the
  // count to 0.
  EXPECT_EQ(world.entity_count(), 0u);
}

TEST_F(SpawnChildrenTest, AddsToExistingChildrenAndWorksWithALaterParent) {
  const Entity parent = commands.reserve();
  const Entity first = commands.spawn(Value{1});
  commands.set_parent(first, parent);
  std::array<Entity, 2> ids;
  commands.spawn_children(parent, std::vector<Value>{{2}, {3}}, std::span<Entity>(ids));
  // The parent is only a reserved id until here; its children were queued before it got a value.
  commands.insert(parent, Value{0});
  commands.apply();
  EXPECT_EQ(world.get<Children>(parent)->entities, (std::vector<Entity>{first, ids[0], ids[1]}));
  EXPECT_EQ(world.get<Value>(parent)->v, 0);
}

TEST_F(SpawnChildrenTest, ADeadParentGetsNoLinksAndDeadChildrenAreSkipped) {
  const Entity parent = commands.spawn(Value{0});
  std::array<Entity, 2> ids;
  commands.spawn_children(parent, std::vector<Value>{{1}, {2}}, std::span<Entity>(ids));
  commands.despawn_recursive(ids[1]);
  commands.apply();
  EXPECT_EQ(world.get<Children>(parent)->entities, (std::vector<Entity>{ids[0]}));

  const Entity gone = commands.spawn(Value{0});
  commands.apply();
  // This is queued ahead of the spawn, so the parent is already dead when the children are to be
  // linked. The child still lives with its value, but without a Parent.
  commands.despawn_recursive(gone);
  std::array<Entity, 1> orphan;
  commands.spawn_children(gone, std::vector<Value>{{5}}, std::span<Entity>(orphan));
  commands.apply();
  EXPECT_EQ(world.get<Value>(orphan[0])->v, 5);
  EXPECT_EQ(world.get<Parent>(orphan[0]), nullptr);
}

TEST_F(SpawnChildrenTest, AChildWithAParentIsMovedOver) {
  const Entity old_parent = commands.spawn(Value{0});
  const Entity new_parent = commands.spawn(Value{0});
  const Entity child = commands.spawn(Value{0});
  commands.set_parent(child, old_parent);
  commands.apply();
  std::vector<Value> values{{7}};
  // This call acts on the world at once, with no apply(). The old parent keeps its Children
  // component, now with an empty list.
  world.insert_children(new_parent, std::span<const Entity>(&child, 1), std::span<Value>(values));
  EXPECT_TRUE(world.get<Children>(old_parent)->entities.empty());
  EXPECT_EQ(world.get<Children>(new_parent)->entities, std::vector<Entity>{child});
  EXPECT_EQ(world.get<Value>(child)->v, 7);
}

}  // namespace
