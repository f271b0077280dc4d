/*
 * Checks the entity store, its deferred commands, change detection and keyboard state, mostly by
 * running an app without a window frame by frame. Commands hand out entity ids at once, but the
 * world changes only when they are applied, by hand or at the end of a frame. Systems run in the
 * order they were added, which the change detection tests rely on. Plain functions serve as
 * systems, so they report through globals that each test clears first.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/app.h"
#include "engine/headless.h"

namespace {

using namespace engine;

struct Position {
  int x = 0;
};
struct Marker {};

std::vector<int> seen_positions;

void spawn_one(Commands& commands) { commands.spawn(Position{7}); }

void record_positions(Query<Position> query) {
  query.each([](Entity, Position& p) { seen_positions.push_back(p.x); });
}

// The app is declared before the world reference because the reference is bound to the world
// inside it.
class EcsTest : public ::testing::Test {
 protected:
  App app{"."};
  World& world = app.world();
};

TEST_F(EcsTest, SpawnedEntityIsSeenByQueriesFromTheNextFrameOn) {
  seen_positions.clear();
  app.add_system(spawn_one);
  // The recorder is added after the spawner and still sees nothing in the first frame.
  app.add_system(record_positions);
  HeadlessRunner runner(app);
  runner.startup();
  runner.frame(0.016f);
  EXPECT_TRUE(seen_positions.empty()) << "the spawn of this frame is applied at its end";
  runner.frame(0.016f);
  // The spawner runs again in the second frame, but that entity is also held back until the
  // frame's end, so only one 7 is seen.
  EXPECT_EQ(seen_positions, std::vector<int>{7});
}

TEST_F(EcsTest, RecursiveRemovalTakesAllDescendantsAndDetachesFromParent) {
  Commands& commands = app.commands();
  const Entity root = commands.spawn(Position{0});
  const Entity keep = commands.spawn(Position{1});
  const Entity mid = commands.spawn(Position{2});
  const Entity leaf = commands.spawn(Position{3});
  // Builds the chain keep, root, mid, leaf from the top down, so removing root has to reach two
  // levels below it and one above.
  commands.set_parent(mid, root);
  commands.set_parent(leaf, mid);
  commands.set_parent(root, keep);
  commands.apply();
  ASSERT_EQ(world.get<Children>(keep)->entities.size(), 1u);

  commands.despawn_recursive(root);
  commands.apply();
  EXPECT_FALSE(world.alive(root));
  EXPECT_FALSE(world.alive(mid));
  EXPECT_FALSE(world.alive(leaf));
  EXPECT_TRUE(world.alive(keep));
  // The Children component stays on keep with an empty list, so reading through the pointer is
  // valid.
  EXPECT_TRUE(world.get<Children>(keep)->entities.empty());
  EXPECT_EQ(world.storage<Position>().size(), 1u);
  EXPECT_EQ(world.entity_count(), 1u);
}

TEST_F(EcsTest, RemovingAnEntityTwiceOrAStaleIdDoesNothing) {
  Commands& commands = app.commands();
  const Entity first = commands.spawn(Position{1});
  commands.apply();
  commands.despawn_recursive(first);
  // Both removals wait in the same batch, so the second one meets an entity that the first has
  // just removed.
  commands.despawn_recursive(first);
  commands.apply();
  // The slot is reused with a new generation; the old id must not reach it.
  const Entity second = commands.spawn(Position{2});
  commands.apply();
  // Reuse of the slot is the precondition of this test: with a different index the stale id could
  // not hit the new entity, and the checks below would prove nothing.
  ASSERT_EQ(second.index, first.index);
  EXPECT_NE(second.generation, first.generation);
  commands.despawn_recursive(first);
  // An insert through a stale id is dropped, not redirected to the entity now in that slot.
  commands.insert(first, Marker{});
  commands.apply();
  EXPECT_TRUE(world.alive(second));
  EXPECT_EQ(world.get<Position>(first), nullptr);
  EXPECT_EQ(world.get<Position>(second)->x, 2);
  EXPECT_FALSE(world.has<Marker>(second));
}

TEST_F(EcsTest, ReservedIdCanTakeChildrenBeforeItIsApplied) {
  Commands& commands = app.commands();
  // The id is usable straight away, so children can be attached in the same batch, before the
  // parent receives its first component.
  const Entity parent = commands.reserve();
  std::vector<Entity> children;
  for (int i = 0; i < 3; ++i) {
    children.push_back(commands.spawn(Position{i}));
    commands.set_parent(children.back(), parent);
  }
  commands.insert(parent, Marker{});
  commands.apply();
  ASSERT_TRUE(world.has<Marker>(parent));
  // Children are kept in the order they were attached.
  EXPECT_EQ(world.get<Children>(parent)->entities, children);
  EXPECT_EQ(world.get<Parent>(children[1])->entity, parent);
  commands.despawn_recursive(parent);
  commands.apply();
  // Counts the reserved parent as well as its three children, so all four must be gone.
  EXPECT_EQ(world.entity_count(), 0u);
}

TEST_F(EcsTest, QueryVisitsOnlyEntitiesWithEveryComponentAndWritesThrough) {
  Commands& commands = app.commands();
  commands.spawn(Position{1});
  const Entity both = commands.spawn(Position{2}, Marker{});
  commands.spawn(Marker{});
  commands.apply();
  Query<Position, Marker> query(world);
  int visits = 0;
  query.each([&](Entity e, Position& p, Marker&) {
    EXPECT_EQ(e, both);
    // The component is passed by reference, so this changes the stored value, as the check after
    // the loop confirms.
    p.x = 20;
    ++visits;
  });
  EXPECT_EQ(visits, 1);
  EXPECT_EQ(world.get<Position>(both)->x, 20);
}

// --- change detection ----------------------------------------------------

struct Counter {
  int value = 0;
};

// One entry per run of the observer, so the position in the list is the frame number.
std::vector<bool> observed_changes;
bool writer_writes = false;

void observe_counter(Res<Counter> counter) { observed_changes.push_back(counter.is_changed()); }

void maybe_write_counter(ResMut<Counter> counter) {
  // Reading through a write handle must not mark the resource.
  if (counter->value >= 0 && writer_writes) counter.write().value += 1;
}

TEST_F(EcsTest, ChangeDetectionSeesInsertOnFirstRunThenOnlyRealWrites) {
  observed_changes.clear();
  world.insert_resource(Counter{});
  app.add_system(maybe_write_counter);
  app.add_system(observe_counter);
  HeadlessRunner runner(app);
  runner.startup();
  writer_writes = false;
  runner.frame(0.0f);  // first run: the insert counts
  runner.frame(0.0f);  // write access taken, nothing written
  writer_writes = true;
  runner.frame(0.0f);  // written
  writer_writes = false;
  runner.frame(0.0f);  // seen once only
  EXPECT_EQ(observed_changes, (std::vector<bool>{true, false, true, false}));
}

std::vector<bool> early_observations;
void observe_counter_early(Res<Counter> counter) { early_observations.push_back(counter.is_changed()); }

TEST_F(EcsTest, WriteAfterAnObserverRunsIsSeenInItsNextRun) {
  // The observer runs before the writer here. Frame one sees the insert, the write that follows it
  // is seen in frame two, and by frame three nothing new has been written, which gives true, true,
  // false.
  early_observations.clear();
  world.insert_resource(Counter{});
  app.add_system(observe_counter_early);
  app.add_system(maybe_write_counter);
  HeadlessRunner runner(app);
  writer_writes = true;
  runner.frame(0.0f);
  writer_writes = false;
  runner.frame(0.0f);
  runner.frame(0.0f);
  EXPECT_EQ(early_observations, (std::vector<bool>{true, true, false}));
}

// --- keyboard ------------------------------------------------------------

TEST(KeyboardTest, WentDownHeldAndRepeat) {
  Keyboard kb;
  // Starting a frame forgets which keys went down but keeps those still held, which is why L stays
  // pressed below without counting as just pressed.
  kb.begin_frame();
  apply_key_event(kb, key_down(keys::l));
  EXPECT_TRUE(kb.just_pressed(keys::l));
  EXPECT_TRUE(kb.pressed(keys::l));

  kb.begin_frame();
  apply_key_event(kb, key_repeat(keys::l));
  apply_key_event(kb, key_down(keys::l));  // a second down without release is a repeat too
  EXPECT_FALSE(kb.just_pressed(keys::l));
  EXPECT_TRUE(kb.pressed(keys::l));

  kb.begin_frame();
  apply_key_event(kb, key_up(keys::l));
  EXPECT_FALSE(kb.pressed(keys::l));

  // A tap within one frame still counts as having gone down.
  kb.begin_frame();
  apply_key_event(kb, key_down(keys::j));
  apply_key_event(kb, key_up(keys::j));
  EXPECT_TRUE(kb.just_pressed(keys::j));
  EXPECT_FALSE(kb.pressed(keys::j));

  // Flagged codes (keys without a character) do not collide with letters.
  kb.begin_frame();
  apply_key_event(kb, key_down(keys::left_shift));
  EXPECT_TRUE(kb.pressed(keys::left_shift));
  EXPECT_FALSE(kb.pressed(keys::right_shift));
  EXPECT_FALSE(kb.pressed(225));
}

TEST_F(EcsTest, EscapeClosesTheWindowAndEndsTheApp) {
  app.add_system(close_on_escape);
  HeadlessRunner runner(app);
  runner.frame(0.0f, {key_down(keys::a)});
  EXPECT_FALSE(app.should_exit());
  // The key is already up again by the end of the frame's events, so a short tap has to be enough
  // to end the app.
  runner.frame(0.0f, {key_down(keys::escape), key_up(keys::escape)});
  EXPECT_TRUE(app.should_exit());
}

}  // namespace
