# libFuzzer target for the user build file reader. Standalone, because it needs
# clang and its own sanitizer flags; `make fuzz` configures it into build-fuzz.
cmake_minimum_required(VERSION 3.25)
project(quorven_fuzz LANGUAGES C CXX)

if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "libFuzzer needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
endif()

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

set(QUORVEN_SRC ${CMAKE_CURRENT_SOURCE_DIR}/../src)
add_executable(notation-fuzz
  notation_fuzz.cpp
  ${QUORVEN_SRC}/notation.cpp
  ${QUORVEN_SRC}/userbuild.cpp
  ${QUORVEN_SRC}/fail.cpp
  ${QUORVEN_SRC}/mineral.cpp
  ${QUORVEN_SRC}/chunk.cpp
)
target_include_directories(notation-fuzz PRIVATE ${QUORVEN_SRC})
set(QUORVEN_FUZZ_FLAGS -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
target_compile_options(notation-fuzz PRIVATE
  -g -O1 -fno-omit-frame-pointer -Wall -Wextra -ffp-contract=off ${QUORVEN_FUZZ_FLAGS})
target_link_options(notation-fuzz PRIVATE ${QUORVEN_FUZZ_FLAGS})
