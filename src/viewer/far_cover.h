#pragma once
// Zoomed out until a tile is smaller than a screen pixel, a tilemap can show
// only one of the tiles that share a pixel: the streamed chunks would look
// grainy and shimmer as the camera moves. The far view beneath them averages
// the whole tiles of each pixel there, so the chunk tilemaps step aside and
// let it show; zoomed back in, they show again.
#include "engine/app.h"
#include "engine/render.h"
#include "viewer/far_view.h"
#include "viewer/registry.h"

// Whether the far view shows the streamed window's place instead of the
// chunk tilemaps: it is drawing, and each of its pixels averages several tiles.
bool far_view_covers_chunks(const FarViewStats& far_view);

// Every frame, after the far view: shows or hides the chunk tilemaps.
void hide_chunks_under_far_view(engine::Res<FarView> far_view,
                                engine::Query<ChunkComponent, engine::Visibility> chunks);
