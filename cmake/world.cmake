# World generation: a pure library with no engine, window or file dependency.
add_library(quorven_world STATIC
  src/fail.cpp
  src/mineral.cpp
  src/chunk.cpp
)
target_include_directories(quorven_world PUBLIC src)
