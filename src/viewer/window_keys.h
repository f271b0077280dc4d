#pragma once
// The keys that change what the window shows rather than where the camera
// is: G for the chunk grid, F11 for full-screen or a window, F12 for a
// screenshot. The window backend carries out the last two after the frame.
#include "engine/app.h"
#include "engine/ui.h"
#include "viewer/registry.h"

// Lines on the chunk borders: chunk (cx, cy) covers pixels 256 cx - 8 to
// 256 cx + 248 on each axis (tiles are centred on their grid points).
engine::GridLines chunk_grid();

// Every frame: the three keys, and the window's status line for tools
// outside the program, which repeats the overlay line.
void window_keys(engine::Res<engine::Keyboard> keyboard, engine::ResMut<engine::GridLines> grid,
                 engine::ResMut<engine::PrimaryWindow> window, engine::Res<ChunkManager> chunks,
                 engine::Res<UserBuildManager> user_builds);
