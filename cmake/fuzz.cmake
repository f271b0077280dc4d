# libFuzzer target for the user build file reader. It needs clang and its own
# sanitizer flags, so `make fuzz` configures a tree of its own (build-fuzz)
# with QUORVEN_FUZZ=ON: only the libraries the reader needs, instrumented.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "libFuzzer needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
endif()

add_executable(notation-fuzz fuzz/notation_fuzz.cpp)
target_link_libraries(notation-fuzz PRIVATE quorven_builds)
target_compile_options(notation-fuzz PRIVATE -fsanitize=fuzzer)
target_link_options(notation-fuzz PRIVATE -fsanitize=fuzzer)
