# Command-line tools and asset generators.
include(cmake/atlas.cmake)
include(cmake/map.cmake)
include(cmake/render.cmake)
