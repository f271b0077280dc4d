// Frames drawn only when the picture changes: which changes draw, that each
// draws once, and that a skipped frame leaves the picture a full redraw makes.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/image_layer.h"
#include "engine/ui.h"
#include "gl_fixture.h"

namespace {

using namespace engine;

// A far-view picture of one colour, and where it lies beneath the tilemaps.
Image picture(std::uint32_t w, std::uint32_t h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  // Starts without pixels and appends four bytes for each one, so rgba ends at w * h * 4 bytes,
  // all opaque.
  Image image{w, h, {}};
  for (std::uint32_t i = 0; i < w * h; ++i) image.rgba.insert(image.rgba.end(), {r, g, b, 255});
  return image;
}
// A square of 30 units: left = -60 covers x -60 .. -30 and y -40 .. -10. That is inside the 128 x
// 96 view and below the scene's tilemap, which starts at y = -8, so neither hides the other.
ImagePlacement far_quad(std::uint64_t key, float left) { return {key, left, -40.0f, left + 30.0f, -10.0f}; }

// The scene every case starts from: a camera at the origin, a tilemap in
// view, a far-view picture beneath it, the overlay text and an empty panel
// below it, the grid hidden.
class Redraw : public gltest::GlTest {
 public:
  // For the table of changes below.
  using gltest::GlTest::app;
  using gltest::GlTest::commands;
  using gltest::GlTest::renderer;
  using gltest::GlTest::world;

 protected:
  void SetUp() override {
    gltest::GlTest::SetUp();
    // A skip or a fatal failure in the base SetUp returns from that function only. Without this
    // check the lines below would use a window or an app that does not exist.
    if (IsSkipped() || HasFatalFailure()) return;
    // A copy for each test, so the resize case can change it without touching the window shared by
    // the suite.
    viewport = window->viewport();
    cam = camera(0.0f, 0.0f);
    map = tilemap(Vec3{}, 4, 4, {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 4}});
    const Handle<Font> font = app->assets().load<Font>("fonts/mono.ttf");
    overlay = commands().spawn(Text{{TextSection{"12 chunks", font, 16.0f, Color{}}}});
    commands().apply();
    UiNode node;
    // The panel refers to the overlay's entity, so the overlay has to be spawned first.
    node.below = overlay;
    node.backdrop = Color{0.0f, 0.0f, 0.0f, 0.6f};
    node.padding = 3.0f;
    panel = commands().spawn(Text{{TextSection{"", font, 16.0f, Color{}}}}, node);
    commands().apply();
    world().insert_resource(GridLines{.spacing = {16.0f, 16.0f}});
    ImageLayer layer;
    // Pixels and place are joined by the key, here 1: an upload that no placement names is not
    // shown.
    layer.uploads.push_back({1, picture(2, 2, 200, 120, 40)});
    layer.placements.push_back(far_quad(1, -60.0f));
    world().insert_resource(std::move(layer));
  }

  // One frame of the window loop: true when it drew.
  bool step() {
    // Loads are finished before the frame, so an atlas or font that arrives late cannot cause a
    // second drawing and upset the strings that steps returns.
    app->assets().wait_idle();
    return renderer->render_if_changed(world(), app->assets(), viewport);
  }
  // Which of the next n frames drew, as a string of 1 and 0.
  std::string steps(int n) {
    std::string drew;
    for (int i = 0; i < n; ++i) drew += step() ? '1' : '0';
    return drew;
  }
  static std::vector<std::uint8_t> picture_shown() {
    std::vector<std::uint8_t> rgba(std::size_t{width} * height * 4);
    // Rows are packed without padding, so the read fills exactly the 128 * 96 * 4 = 49152 bytes
    // set aside.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
  }

 public:
  platform::Viewport viewport;
  Entity cam;
  Entity map;
  Entity overlay;
  Entity panel;
};

struct Change {
  const char* name;
  std::function<void(Redraw&)> apply;
  bool redraws;  // and so the picture differs, unless it only lost it
  // Unknown for a move of less than a pixel: whether any pixel changes is
  // the rasteriser's business, but a picture kept from before is stale.
  std::optional<bool> alters_picture = redraws;
  std::function<void(Redraw&)> set_up = {};  // before the scene settles
};

// The map's id is reserved first because tile and map refer to each other: the tile names its map
// and the map's storage holds the tile. One apply at the end brings both in together, so no frame
// sees the map without its tile.
void new_tile(Redraw& r, Vec3 at) {
  const Entity map = r.app->commands().reserve();
  const Entity tile = r.app->commands().spawn(Tile{TilePos{0, 0}, map, 3, Color{}});
  Tilemap t;
  t.width = 1;
  t.height = 1;
  t.texture = r.app->assets().load<Image>("atlas.png");
  t.storage = TileStorage(1, 1);
  t.storage.set(TilePos{0, 0}, tile);
  r.app->commands().set_parent(tile, map);
  r.app->commands().insert(map, std::move(t), Transform{at}, Visibility{});
  r.app->commands().apply();
}

// The camera and the tilemap in view of it thirty thousand pixels out: far,
// yet near enough that the view matrix still tells a hundredth of a pixel
// apart (a float steps by 1/512 pixel there).
void far_out(Redraw& r) {
  for (const Entity e : {r.cam, r.map}) {
    Vec3& at = r.world().get<Transform>(e)->translation;
    at.x += 30000.0f;
    at.y += 30000.0f;
  }
}

const Change changes[] = {
    {"the camera moved", [](Redraw& r) { r.world().get<Transform>(r.cam)->translation.x += 1.0f; }, true},
    // A slow pan moves less than a pixel a frame.
    {"the camera moved half a pixel", [](Redraw& r) { r.world().get<Transform>(r.cam)->translation.x += 0.5f; }, true,
     std::nullopt},
    {"the camera moved a hundredth of a pixel far out",
     [](Redraw& r) { r.world().get<Transform>(r.cam)->translation.y -= 0.01f; }, true, std::nullopt, far_out},
    {"the camera zoomed", [](Redraw& r) { r.world().get<OrthographicProjection>(r.cam)->scale = 0.5f; }, true},
    {"a tilemap was spawned in view",
     [](Redraw& r) {
       new_tile(r, Vec3{-20.0f, 20.0f, 0.0f});
     },
     true},
    {"a tilemap's tiles were replaced",
     [](Redraw& r) {
       Tilemap& t = *r.world().get<Tilemap>(r.map);
       r.world().get<Tile>(t.storage.get(TilePos{0, 0}))->texture_index = 2;
       ++t.tile_revision;
     },
     true},
    {"a tilemap was replaced by another in its place",
     [](Redraw& r) {
       r.commands().despawn_recursive(r.map);
       r.commands().apply();
       new_tile(r, Vec3{});
     },
     true},
    {"a tilemap was removed",
     [](Redraw& r) {
       r.commands().despawn_recursive(r.map);
       r.commands().apply();
     },
     true},
    {"a tilemap was hidden", [](Redraw& r) { r.world().get<Visibility>(r.map)->visible = false; }, true},
    {"a text changed", [](Redraw& r) { r.world().get<Text>(r.overlay)->sections[0].value = "13 chunks"; }, true},
    {"the panel was shown", [](Redraw& r) { r.world().get<Text>(r.panel)->sections[0].value = "tile 4, 5"; }, true},
    {"the grid was shown", [](Redraw& r) { r.world().resource<GridLines>().visible = true; }, true},
    {"a far-view tile arrived",
     [](Redraw& r) {
       ImageLayer& layer = r.world().resource<ImageLayer>();
       layer.uploads.push_back({2, picture(2, 2, 40, 200, 200)});
       layer.placements.push_back(far_quad(2, 30.0f));
     },
     true},
    {"a far-view tile was made again under its key",
     [](Redraw& r) {
       r.world().resource<ImageLayer>().uploads.push_back({1, picture(2, 2, 40, 40, 220)});
     },
     true},
    {"the window was resized", [](Redraw& r) { r.viewport.width /= 2.0f; }, true},
    {"the window was exposed", [](Redraw& r) { r.renderer->invalidate(); }, true, false},
    // Touched, but what is drawn stays the same.
    {"the overlay was rewritten with the same words",
     [](Redraw& r) { r.world().get<Text>(r.overlay)->sections[0].value.assign("12 chunks"); }, false},
    {"a tilemap was spawned out of view",
     [](Redraw& r) {
       new_tile(r, Vec3{1000.0f, 0.0f, 0.0f});
     },
     false},
    {"a far-view picture was made that is not placed",
     [](Redraw& r) {
       r.world().resource<ImageLayer>().uploads.push_back({3, picture(1, 1, 9, 9, 9)});
     },
     false},
    {"a hidden grid was respaced",
     [](Redraw& r) {
       r.world().resource<GridLines>().spacing = {32.0f, 32.0f};
     },
     false},
};

// gtest finds this by its name and argument type and prints the row's words in a failure, not its
// raw bytes.
void PrintTo(const Change& change, std::ostream* out) { *out << change.name; }

class RedrawAfter : public Redraw, public ::testing::WithParamInterface<Change> {};

TEST_P(RedrawAfter, AChangeDrawsOnceAndLeavesWhatAFullRedrawShows) {
  const Change& change = GetParam();
  if (change.set_up) change.set_up(*this);
  ASSERT_EQ(steps(3), "100") << "the scene settles at once";
  const std::vector<std::uint8_t> before = picture_shown();

  change.apply(*this);
  EXPECT_EQ(steps(3), change.redraws ? "100" : "000");
  const std::vector<std::uint8_t> shown = picture_shown();
  if (change.alters_picture) {
    EXPECT_EQ(shown != before, *change.alters_picture) << "whether the change shows on screen";
  }

  renderer->render(world(), app->assets(), viewport);
  EXPECT_TRUE(picture_shown() == shown) << "the picture kept after skipped frames is the full redraw's";
}

INSTANTIATE_TEST_SUITE_P(Changes, RedrawAfter, ::testing::ValuesIn(changes),
                         [](const ::testing::TestParamInfo<Change>& info) {
                           // gtest does not accept spaces or apostrophes in a test name, so only
                           // letters and digits are kept: "the camera moved" becomes
                           // "thecameramoved". Two rows must not end up with the same name.
                           std::string name;
                           for (const char* c = info.param.name; *c; ++c) {
                             // isalnum is undefined for a negative char, hence the cast.
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           }
                           return name;
                         });

TEST_F(Redraw, AFrameThatChangesNothingIssuesNoDrawingAtAll) {
  ASSERT_TRUE(step());
  // A colour no frame draws: a frame that cleared or drew would cover it.
  glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  GLuint query = 0;
  glGenQueries(1, &query);
  // Counts primitives handed to the GPU, so it also catches a draw that leaves no mark on the
  // pixels.
  glBeginQuery(GL_PRIMITIVES_GENERATED, query);
  for (int i = 0; i < 5; ++i) {
    // As the overlay system does in every frame.
    world().get<Text>(overlay)->sections[0].value.assign("12 chunks");
    EXPECT_FALSE(step());
  }
  glEndQuery(GL_PRIMITIVES_GENERATED);
  // Starts at 1 so that a result which was never written cannot pass for zero. Asking for
  // GL_QUERY_RESULT waits until the count is ready.
  GLuint primitives = 1;
  glGetQueryObjectuiv(query, GL_QUERY_RESULT, &primitives);
  glDeleteQueries(1, &query);
  EXPECT_EQ(primitives, 0u);
  EXPECT_TRUE(gltest::near(pixel(0, 0), gltest::Rgba{255, 0, 255, 255}));
  EXPECT_TRUE(gltest::near(pixel(width / 2, height / 2), gltest::Rgba{255, 0, 255, 255}));
  // A skipped frame reports zero drawn, not the counts of the last frame that drew.
  EXPECT_EQ(renderer->stats().tilemaps.drawn, 0u);
  EXPECT_EQ(renderer->stats().text.drawn, 0u);
}

TEST_F(Redraw, ChangesInTheSameFrameDrawOnceAndALastingChangeDrawsEveryFrame) {
  ASSERT_EQ(steps(2), "10");
  // Camera, text and grid change before the same frame, and one drawing has to take in all three.
  world().get<Transform>(cam)->translation.y -= 3.0f;
  world().get<Text>(overlay)->sections[0].value = "14 chunks";
  world().resource<GridLines>().visible = true;
  EXPECT_EQ(steps(2), "10");

  // Holding a pan key: the camera moves in every frame.
  std::string drew;
  for (int i = 0; i < 4; ++i) {
    world().get<Transform>(cam)->translation.x += 2.0f;
    drew += step() ? '1' : '0';
  }
  // Four moving frames give 1111 and two still ones 00: drawing stops with the first frame in
  // which the camera rests.
  EXPECT_EQ(drew + steps(2), "111100");
}

}  // namespace
