#pragma once
// The composition of the viewer: resources with their start values and every
// system in its order. The window backend, the headless tests and the
// benchmarks all run the same composition.
#include <cstddef>

#include "base/worker_pool.h"
#include "engine/app.h"

// generation_threads: threads that generate a frame's missing chunks, the
// frame's own thread included (1 generates everything on it).
void build_app(engine::App& app, std::size_t generation_threads = all_cores());
