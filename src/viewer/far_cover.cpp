/*
 * Turns the far view's stats into one flag and writes it to every chunk, so chunks reappear by
 * themselves once the condition ends.
 */
#include "viewer/far_cover.h"

#include "maps/map_tile.h"

bool far_view_covers_chunks(const FarViewStats& far_view) {
  return far_view.active && far_view.zoom < map_tile_exact_zoom;
}

void hide_chunks_under_far_view(engine::Res<FarView> far_view,
                                engine::Query<ChunkComponent, engine::Visibility> chunks) {
  const bool visible = !far_view_covers_chunks(far_view->stats());
  chunks.each([&](engine::Entity, ChunkComponent&, engine::Visibility& v) { v.visible = visible; });
}
