// Counts the heap allocations of this process's C++ code while frames are
// rendered with nothing changing in the world.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "gl_fixture.h"

namespace {
thread_local bool counting = false;
std::atomic<std::size_t> allocations{0};
}  // namespace

// AddressSanitizer brings its own allocator, which must stay in charge.
#if !defined(__SANITIZE_ADDRESS__)
// Kept out of line so the compiler does not pair the inlined malloc and free
// of one test statement and warn about a mismatch that is not there.
[[gnu::noinline]] void* operator new(std::size_t size) {
  if (counting) allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#endif

namespace {

using namespace engine;

using SteadyState = gltest::GlTest;

TEST_F(SteadyState, FramesOfAnUnchangingWorldAllocateNothing) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "allocations are counted only without AddressSanitizer";
#endif
  camera(0.0f, 0.0f, 16.0f);
  for (int i = 0; i < 12; ++i) {
    tilemap(Vec3{static_cast<float>(i % 4) * 256.0f - 512.0f, static_cast<float>(i / 4) * 256.0f - 256.0f, 0.0f}, 16,
            16, {{0, 0, 1}, {3, 3, 2}, {15, 15, 4}});
  }
  const Entity overlay = commands().spawn(engine::Text{
      {TextSection{"12 chunks, 0 pending ubs", app->assets().load<Font>("fonts/mono.ttf"), 20.0f, Color{}}}});
  commands().apply();
  for (int i = 0; i < 3; ++i) frame();

  counting = true;
  ::operator delete(::operator new(16));
  ASSERT_EQ(allocations.exchange(0), 1u) << "the counter must see allocations";
  for (int i = 0; i < 10; ++i) {
    // The overlay is rewritten with the same words every frame.
    world().get<engine::Text>(overlay)->sections[0].value.assign("12 chunks, 0 pending ubs");
    renderer->render(world(), app->assets(), window->viewport());
  }
  counting = false;
  EXPECT_EQ(allocations.load(), 0u);
  EXPECT_EQ(renderer->stats().tilemaps.drawn, 12u);
}

}  // namespace
