# One Google Benchmark binary over every library; each area has its own file.
find_package(benchmark REQUIRED)
add_executable(quorven-bench
  bench/app_bench.cpp
  bench/edit_bench.cpp
  bench/engine_bench.cpp
  bench/far_view_bench.cpp
  bench/find_bench.cpp
  bench/map_bench.cpp
  bench/map_tile_bench.cpp
  bench/watch_bench.cpp
  bench/render_bench.cpp
  bench/web_bench.cpp
  bench/world_bench.cpp
)
target_link_libraries(quorven-bench PRIVATE
  quorven_web quorven_viewer quorven_platform quorven_maps quorven_builds quorven_engine quorven_world quorven_base
  PkgConfig::QUORVEN_HTTPLIB benchmark::benchmark benchmark::benchmark_main Threads::Threads)
