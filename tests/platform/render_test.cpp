#include <gtest/gtest.h>

#include "gl_fixture.h"

namespace {

using namespace engine;
using gltest::near;
using gltest::Rgba;

const Rgba red{255, 0, 0, 255};
const Rgba green{0, 255, 0, 255};
const Rgba blue{0, 0, 255, 255};
const Rgba yellow{255, 255, 0, 255};
const Rgba cyan{0, 255, 255, 255};
const Rgba magenta{255, 0, 255, 255};
const Rgba grey{128, 128, 128, 255};
const Rgba background = gltest::to_rgba(background_color);

using Render = gltest::GlTest;

TEST_F(Render, TilesSitOnTheirGridCentresWithYUpAndPicturesCountedFromTheTopLeft) {
  camera(0.0f, 0.0f);
  tilemap(Vec3{}, 3, 2, {{0, 0, 0}, {1, 0, 1}, {0, 1, 2}, {1, 1, 4}, {2, 0, 6}});
  frame();
  // Tile (0, 0) is centred on the translation and covers -8 .. 8.
  EXPECT_TRUE(near(world_pixel(0.5f, 0.5f), red));
  EXPECT_TRUE(near(world_pixel(-7.5f, -7.5f), red));
  EXPECT_TRUE(near(world_pixel(7.5f, 7.5f), red));
  EXPECT_TRUE(near(world_pixel(-8.5f, 0.5f), background));
  EXPECT_TRUE(near(world_pixel(0.5f, -8.5f), background));
  // x grows to the right, y upward.
  EXPECT_TRUE(near(world_pixel(8.5f, 0.5f), green));
  EXPECT_TRUE(near(world_pixel(0.5f, 8.5f), blue));
  // Picture 4 is the first of the second atlas row; its top half is on top.
  EXPECT_TRUE(near(world_pixel(16.5f, 20.5f), yellow));
  EXPECT_TRUE(near(world_pixel(16.5f, 12.5f), cyan));
  // Picture 6: column 2 of row 1, its left half on the left.
  EXPECT_TRUE(near(world_pixel(28.5f, 0.5f), magenta));
  EXPECT_TRUE(near(world_pixel(35.5f, 0.5f), grey));
}

TEST_F(Render, TheTintMultipliesThePictureAndTransparentPixelsShowWhatIsBehind) {
  camera(0.0f, 0.0f);
  tilemap(Vec3{0.0f, 0.0f, 0.0f}, 1, 1, {{0, 0, 0}});  // red, behind
  tilemap(Vec3{0.0f, 0.0f, 0.5f}, 4, 1,
          {{0, 0, 5},                                  // transparent picture
           {1, 0, 3, Color{0.5f, 1.0f, 0.25f, 1.0f}},  // white, tinted
           {2, 0, 3, Color{1.0f, 1.0f, 1.0f, 0.0f}},   // white, tint alpha 0
           {3, 0, 7}});                                // half-transparent white
  frame();
  EXPECT_TRUE(near(world_pixel(0.5f, 0.5f), red));
  EXPECT_TRUE(near(world_pixel(16.5f, 0.5f), Rgba{128, 255, 64, 255}));
  EXPECT_TRUE(near(world_pixel(32.5f, 0.5f), background));
  const Rgba half{(255 + background[0]) / 2, (255 + background[1]) / 2, (255 + background[2]) / 2, 255};
  EXPECT_TRUE(near(world_pixel(48.5f, 0.5f), half));
}

TEST_F(Render, FlipsMirrorThePictureInsideItsTile) {
  camera(0.0f, 0.0f);
  tilemap(Vec3{}, 3, 1,
          {{0, 0, 6, Color{}, 1},    // x: the grey half comes first
           {1, 0, 4, Color{}, 2},    // y: cyan on top
           {2, 0, 6, Color{}, 4}});  // diagonal: left/right becomes top/bottom
  frame();
  EXPECT_TRUE(near(world_pixel(-4.5f, 0.5f), grey));
  EXPECT_TRUE(near(world_pixel(4.5f, 0.5f), magenta));
  EXPECT_TRUE(near(world_pixel(16.5f, 4.5f), cyan));
  EXPECT_TRUE(near(world_pixel(16.5f, -4.5f), yellow));
  EXPECT_TRUE(near(world_pixel(32.5f, 4.5f), magenta));
  EXPECT_TRUE(near(world_pixel(32.5f, -4.5f), grey));
}

TEST_F(Render, TheCameraTranslationAndScaleFollowTheProjection) {
  const Entity cam = camera(16.0f, 0.0f);
  tilemap(Vec3{}, 2, 1, {{0, 0, 0}, {1, 0, 1}});
  frame();
  // The camera is centred on the green tile.
  EXPECT_TRUE(near(pixel(width / 2, height / 2), green));
  EXPECT_TRUE(near(pixel(width / 2 - 9, height / 2), red));

  // Scale 2: two world units per pixel, so the 16-unit tile is 8 pixels wide.
  world().get<OrthographicProjection>(cam)->scale = 2.0f;
  world().get<Transform>(cam)->translation.x = 0.0f;
  frame();
  EXPECT_TRUE(near(pixel(width / 2 + 3, height / 2), red));
  EXPECT_TRUE(near(pixel(width / 2 + 5, height / 2), green));
  EXPECT_TRUE(near(pixel(width / 2 + 13, height / 2), background));
  EXPECT_TRUE(near(pixel(width / 2 - 5, height / 2), background));
}

TEST_F(Render, HigherTilemapsCoverLowerOnesWhateverTheirOrder) {
  camera(0.0f, 0.0f);
  tilemap(Vec3{0.0f, 0.0f, 0.2f}, 1, 1, {{0, 0, 1}});   // green, in front
  tilemap(Vec3{0.0f, 0.0f, -0.2f}, 1, 1, {{0, 0, 0}});  // red, behind
  tilemap(Vec3{16.0f, 0.0f, 5.0f}, 1, 1, {{0, 0, 2}});  // above the camera: not shown
  frame();
  EXPECT_TRUE(near(world_pixel(0.5f, 0.5f), green));
  EXPECT_TRUE(near(world_pixel(16.5f, 0.5f), background));
}

TEST_F(Render, WithoutAnAtlasOrACameraNothingIsDrawnAndNothingBreaks) {
  ::testing::internal::CaptureStderr();
  tilemap(Vec3{}, 2, 1, {{0, 0, 0}, {1, 0, 99}});
  frame();
  EXPECT_TRUE(near(world_pixel(0.5f, 0.5f), background));  // no camera yet

  camera(0.0f, 0.0f);
  tilemap(Vec3{0.0f, 16.0f, 0.0f}, 1, 1, {{0, 0, 0}}, "missing.png");
  frame();
  frame();
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(near(world_pixel(0.5f, 0.5f), red));
  EXPECT_TRUE(near(world_pixel(16.5f, 0.5f), background));  // picture 99 is not in the atlas
  EXPECT_TRUE(near(world_pixel(0.5f, 16.5f), background));  // its atlas is missing
  ASSERT_NE(log.find("missing.png"), std::string::npos) << log;
  EXPECT_EQ(log.find("missing.png"), log.rfind("missing.png")) << "reported more than once: " << log;
}

TEST_F(Render, TileDataIsUploadedOnceAndAgainOnlyWhenTheTilesChange) {
  camera(0.0f, 0.0f);
  const Entity map = tilemap(Vec3{}, 1, 1, {{0, 0, 0}});
  frame();
  frame();
  EXPECT_EQ(renderer->stats().tilemaps.uploads, 1u);
  EXPECT_TRUE(near(world_pixel(0.5f, 0.5f), red));

  Tilemap& t = *world().get<Tilemap>(map);
  world().get<Tile>(t.storage.get(TilePos{0, 0}))->texture_index = 2;
  frame();
  EXPECT_TRUE(near(world_pixel(0.5f, 0.5f), red)) << "the GPU copy stays until the revision changes";
  ++t.tile_revision;
  frame();
  EXPECT_EQ(renderer->stats().tilemaps.uploads, 2u);
  EXPECT_TRUE(near(world_pixel(0.5f, 0.5f), blue));

  world().get<Tile>(t.storage.get(TilePos{0, 0}))->visible = false;
  ++t.tile_revision;
  frame();
  EXPECT_TRUE(near(world_pixel(0.5f, 0.5f), background));
}

TEST_F(Render, OnlyTilemapsInViewAreDrawnAndRemovedOnesFreeTheirDataAtOnce) {
  camera(0.0f, 0.0f);
  const Entity a = tilemap(Vec3{}, 16, 16, {{0, 0, 0}});
  tilemap(Vec3{-256.0f, -256.0f, 0.0f}, 16, 16, {{15, 15, 1}});  // its last tile reaches into view
  tilemap(Vec3{80.0f, 0.0f, 0.0f}, 16, 16, {{0, 0, 2}});         // starts right of the view
  const Entity hidden = tilemap(Vec3{0.0f, 16.0f, 0.0f}, 1, 1, {{0, 0, 3}});
  world().get<Visibility>(hidden)->visible = false;
  frame();
  EXPECT_EQ(renderer->stats().tilemaps.resident, 4u);
  EXPECT_EQ(renderer->stats().tilemaps.drawn, 2u);
  EXPECT_EQ(renderer->stats().tilemaps.uploads, 4u);
  EXPECT_TRUE(near(world_pixel(-16.5f, -16.5f), green));

  commands().despawn_recursive(a);
  commands().apply();
  frame();
  EXPECT_EQ(renderer->stats().tilemaps.resident, 3u);
  EXPECT_TRUE(near(world_pixel(0.5f, 0.5f), background));

  // A new tilemap that reuses the removed one's entity slot gets its own tiles.
  tilemap(Vec3{}, 1, 1, {{0, 0, 1}});
  frame();
  EXPECT_EQ(renderer->stats().tilemaps.resident, 4u);
  EXPECT_TRUE(near(world_pixel(0.5f, 0.5f), green));
}

// The window is wider than high and the camera away from the origin. One-tile
// maps cover 16 pixels around their translation: each "in" map reaches one
// pixel into the view at its edge, each "out" map ends exactly on it.
TEST_F(Render, MapsReachingIntoEachEdgeAreDrawnThereAndMapsEndingOnItAreCulled) {
  const float cx = 300.0f, cy = -200.0f;
  const float left = cx - width / 2.0f, right = cx + width / 2.0f;
  const float bottom = cy - height / 2.0f, top = cy + height / 2.0f;
  camera(cx, cy);
  const struct {
    const char* edge;
    Vec3 in;
    Vec3 out;
    std::uint32_t picture;
    Rgba colour;
    Vec3 seen;  // a world point of the edge's outermost pixel row or column
  } edges[] = {
      {"right", {right + 7.0f, cy, 0.0f}, {right + 8.0f, cy, 0.0f}, 0, red, {right - 0.5f, cy + 0.5f, 0.0f}},
      {"left", {left - 7.0f, cy, 0.0f}, {left - 8.0f, cy, 0.0f}, 1, green, {left + 0.5f, cy + 0.5f, 0.0f}},
      {"top", {cx, top + 7.0f, 0.0f}, {cx, top + 8.0f, 0.0f}, 2, blue, {cx + 0.5f, top - 0.5f, 0.0f}},
      {"bottom",
       {cx, bottom - 7.0f, 0.0f},
       {cx, bottom - 8.0f, 0.0f},
       3,
       Rgba{255, 255, 255, 255},
       {cx + 0.5f, bottom + 0.5f, 0.0f}},
  };
  for (const auto& e : edges) {
    tilemap(e.in, 1, 1, {{0, 0, e.picture}});
    tilemap(e.out, 1, 1, {{0, 0, e.picture}});
  }
  frame();
  EXPECT_EQ(renderer->stats().tilemaps.resident, 8u);
  EXPECT_EQ(renderer->stats().tilemaps.drawn, 4u) << "only the maps reaching into the view";
  for (const auto& e : edges) EXPECT_TRUE(near(world_pixel(e.seen.x, e.seen.y, cx, cy), e.colour)) << e.edge;
}

TEST_F(Render, TilesSpawnedAfterTheirTilemapAreDrawnOnceTheyExist) {
  camera(0.0f, 0.0f);
  const Entity map = commands().reserve();
  const Entity tile = commands().reserve();
  Tilemap t;
  t.width = 1;
  t.height = 1;
  t.texture = app->assets().load<Image>("atlas.png");
  t.storage = TileStorage(1, 1);
  t.storage.set(TilePos{0, 0}, tile);
  commands().insert(map, std::move(t), Transform{}, Visibility{});
  commands().apply();
  frame();
  EXPECT_TRUE(near(world_pixel(0.5f, 0.5f), background));

  commands().insert(tile, Tile{TilePos{0, 0}, map, 1, Color{}});
  commands().apply();
  frame();
  EXPECT_TRUE(near(world_pixel(0.5f, 0.5f), green));
}

}  // namespace

// Zoomed out, a tile shows its picture averaged down to about one screen
// pixel per picture pixel, never coloured by the atlas's next pictures. The
// map's tile (i, 0) is screen pixel column 64 + i at scale 16, and its
// pictures' pixels are whole screen pixels at 8.
TEST_F(Render, TilesDrawnSmallerThanTheirPicturesShowTheirPicturesAveraged) {
  const Entity cam = camera(0.0f, 0.0f, 16.0f);
  tilemap(Vec3{8.0f, -8.0f, 0.0f}, 4, 1, {{0, 0, 4}, {1, 0, 0}, {2, 0, 6, Color{}, 4}, {3, 0, 7}});
  frame();
  // One pixel per tile: the whole picture's mean.
  const Rgba half_white{(255 + background[0] + 1) / 2, (255 + background[1] + 1) / 2, (255 + background[2] + 1) / 2,
                        255};
  const struct {
    int x, y;
    Rgba expected;
  } at_16[] = {
      {64, 48, Rgba{128, 255, 128, 255}},  // yellow over cyan
      {65, 48, red},                       // beside the transparent picture 5 and above 4
      {66, 48, Rgba{192, 64, 192, 255}},   // magenta beside grey, flipped
      {67, 48, half_white},                // white at half alpha over the background
  };
  for (const auto& c : at_16) EXPECT_TRUE(near(pixel(c.x, c.y), c.expected)) << "scale 16 at " << c.x;

  // Two pixels per tile: quarters of the pictures.
  world().get<OrthographicProjection>(cam)->scale = 8.0f;
  frame();
  const struct {
    int x, y;
    Rgba expected;
  } at_8[] = {
      {64, 48, yellow}, {65, 48, yellow}, {64, 49, cyan},    {65, 49, cyan},
      {66, 48, red},    {67, 49, red},    {68, 48, magenta}, {69, 48, magenta},
      {68, 49, grey},   {69, 49, grey},   {70, 48, half_white},
  };
  for (const auto& c : at_8) EXPECT_TRUE(near(pixel(c.x, c.y), c.expected)) << "scale 8 at " << c.x << ", " << c.y;
}
