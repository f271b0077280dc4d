#pragma once
// Removing chunks: those left far behind the camera, and all of them when
// the camera's anchor in the world changes.
#include "engine/app.h"
#include "engine/render.h"
#include "viewer/camera.h"
#include "viewer/registry.h"

// Farther than this from a camera (in the plane, pixels) a chunk goes. The
// streaming window reaches less than 2800 pixels, so it never loses a chunk.
inline constexpr float despawn_distance = 3000.0f;

inline constexpr const char* reset_line = "Camera props changed, despawning all chunks and removing user builds";

// Every frame: removes each chunk strictly farther than despawn_distance from
// a camera and frees its position. Like the reset below it removes at once,
// not through the command buffer, and runs before build placement: a chunk
// that placement saw would otherwise be replaced in the same frame by a new
// entity at a position that is no longer registered, and streaming could then
// put a second chunk there.
void despawn_outofrange_chunks(engine::Query<engine::Camera2d, engine::Transform> cameras,
                               engine::ResMut<ChunkManager> manager, engine::World& world);

// On a change of CameraProps (and on the first frame): prints the reset line,
// removes every chunk and empties both registries. It works on the world
// directly, not through the command buffer, so that no chunk work done later
// in the same frame can see a chunk of the old anchor: a reset frame leaves
// nothing of the old world behind.
void despawn_if_camera_changed(engine::Res<CameraProps> props, engine::ResMut<ChunkManager> manager,
                               engine::ResMut<UserBuildManager> user_builds, engine::World& world);
