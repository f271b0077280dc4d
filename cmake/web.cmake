# web: the map in a browser. The tile server (HTTP from Debian's GNU libmicrohttpd),
# the map page with the browser map library from Debian's libjs-leaflet, the
# tiles as PNG and the facts of a chunk, shared by `quorven-map serve` and
# the static export of `quorven-map tiles`.
pkg_check_modules(QUORVEN_MICROHTTPD REQUIRED IMPORTED_TARGET libmicrohttpd)
# Only the benchmarks' client (bench/web_bench.cpp) uses Debian's cpp-httplib.
pkg_check_modules(QUORVEN_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)

add_library(quorven_web STATIC
  src/web/chunk_facts.cpp
  src/web/http_exchange.cpp
  src/web/leaflet_files.cpp
  src/web/page.cpp
  src/web/tile_png.cpp
  src/web/tile_server.cpp
  src/web/tile_store.cpp
  src/web/work_queue.cpp
)
target_include_directories(quorven_web PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(quorven_web PUBLIC quorven_maps quorven_builds quorven_world quorven_engine quorven_base
                      PRIVATE PkgConfig::QUORVEN_MICROHTTPD Threads::Threads)

if(QUORVEN_BUILD_TESTS)
  # The server on a free loopback port, asked through the library's client.
  add_executable(quorven-web-tests
    tests/web/chunk_facts_test.cpp
    tests/web/tile_server_test.cpp
    tests/web/tile_store_test.cpp
    tests/web/web_support.cpp
    tests/web/work_queue_test.cpp
  )
  target_include_directories(quorven-web-tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/web)
  target_link_libraries(quorven-web-tests PRIVATE quorven_web quorven_test_support GTest::gtest_main)
  target_compile_definitions(quorven-web-tests PRIVATE QUORVEN_SOURCE_ASSETS="${PROJECT_SOURCE_DIR}/assets")
  gtest_discover_tests(quorven-web-tests DISCOVERY_TIMEOUT 60)

  # The page in a real headless browser (Debian's chromium, chromium-driver
  # and python3-selenium), against the server and a static export.
  add_test(NAME web.browser
           COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/tests/web/browser_test.py $<TARGET_FILE:quorven-map>
                   ${PROJECT_SOURCE_DIR}/assets)
  set_tests_properties(web.browser PROPERTIES TIMEOUT 90 RUN_SERIAL TRUE)
endif()
