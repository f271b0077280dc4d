# Installing as a Debian desktop program: the viewer and quorven-map in bin/,
# the assets they ship in share/quorven/assets/ (each user's own folder is
# made from it on first start), the menu entry, the icon and the manual pages;
# and a .deb of the same files (`make package`, CPack).
#
# The overlay font is not installed: the viewer reads it where the Debian
# package fonts-paratype puts it, and the package depends on that one.
include(GNUInstallDirs)

install(TARGETS quorven quorven-map RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES assets/atlas.png DESTINATION ${CMAKE_INSTALL_DATADIR}/quorven/assets)
install(DIRECTORY assets/builds DESTINATION ${CMAKE_INSTALL_DATADIR}/quorven/assets
        FILES_MATCHING PATTERN "*.ub.ron")
install(FILES packaging/quorven.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The icon is a chunk of the world on the viewer's first screen, the cottage of
# the example user builds, drawn with the atlas's pictures at each size.
set(QUORVEN_ICON_CHUNK 1073741840 2161115136)
set(icons)
foreach(tile_px 1 2 4 8 16)
  math(EXPR size "${tile_px} * 16")
  set(icon ${CMAKE_BINARY_DIR}/icons/${size}x${size}/apps/quorven.png)
  add_custom_command(OUTPUT ${icon}
    COMMAND quorven-map render ${QUORVEN_ICON_CHUNK} 1 1 --tile-px ${tile_px} --out ${icon}
            --assets ${PROJECT_SOURCE_DIR}/assets
    DEPENDS quorven-map ${PROJECT_SOURCE_DIR}/assets/atlas.png
            ${PROJECT_SOURCE_DIR}/assets/builds/40000010/80d00000.ub.ron
    COMMENT "Icon ${size}x${size}")
  list(APPEND icons ${icon})
endforeach()
add_custom_target(quorven-icons ALL DEPENDS ${icons})
install(DIRECTORY ${CMAKE_BINARY_DIR}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)

# Manual pages from the programs' own --help and --version, so they cannot
# drift from what the programs accept.
set(man_pages)
foreach(program quorven quorven-map)
  if(program STREQUAL "quorven")
    set(name "viewer of an endless generated underground world")
  else()
    set(name "look at the Quorven world from the command line")
  endif()
  set(page ${CMAKE_BINARY_DIR}/man/${program}.1)
  add_custom_command(OUTPUT ${page} ${page}.gz
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}> -DNAME=${name}
            -DINCLUDE=${PROJECT_SOURCE_DIR}/packaging/${program}.h2m -DOUTPUT=${page}
            -P ${PROJECT_SOURCE_DIR}/cmake/scripts/man_page.cmake
    DEPENDS ${program} ${PROJECT_SOURCE_DIR}/packaging/${program}.h2m
            ${PROJECT_SOURCE_DIR}/cmake/scripts/man_page.cmake
    COMMENT "Manual page ${program}.1")
  list(APPEND man_pages ${page})
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
add_custom_target(quorven-man-pages ALL DEPENDS ${man_pages})

# What Debian asks of every package: its copyright and its changelog
# (compressed, without a time stamp).
set(QUORVEN_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/quorven)
set(changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/packaging/changelog > ${changelog}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog
  COMMENT "Debian changelog")
add_custom_target(quorven-changelog ALL DEPENDS ${changelog})
install(FILES packaging/copyright ${changelog} DESTINATION ${QUORVEN_DOC_DIR})

# The .deb: quorven_<version>_amd64.deb, its library dependencies read from
# the binaries, plus the packages whose files the programs read.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorven)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Quorven maintainers <maintainers@users.noreply.c-seed-25175bc4.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "viewer of an endless generated underground world")
set(CPACK_PACKAGE_DESCRIPTION
    "Quorven shows a procedurally generated world of 2^32 by 2^32 tiles seen from\n"
    "the side, generated around the camera as it moves: caves, rooms and built\n"
    "structures. Chunks can be replaced by user builds drawn by hand in text\n"
    "files. quorven-map draws any region into a PNG, lists the chunks that take\n"
    "a user build and serves the world as a map in a web browser.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-paratype, libjs-leaflet")
include(CPack)

# One slow check of the whole package: it reads the build folder, so it runs
# alone.
if(QUORVEN_BUILD_TESTS)
  add_test(NAME install.package COMMAND ${PROJECT_SOURCE_DIR}/tests/install/package_test.sh
           ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR} ${PROJECT_VERSION})
  set_tests_properties(install.package PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE)
endif()
