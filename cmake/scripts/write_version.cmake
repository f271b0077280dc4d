# Writes the version source for the build: the project version and, from a
# git checkout, the commit. Runs on every build; the file is rewritten only
# when its text changes, so nothing recompiles after an unchanged commit.
# Run as: cmake -DSOURCE_DIR=<repo> -DVERSION=<x.y.z> -DOUTPUT=<file> -P write_version.cmake
set(text "${VERSION}")
find_program(GIT git)
if(GIT AND EXISTS "${SOURCE_DIR}/.git")
  execute_process(COMMAND ${GIT} -C "${SOURCE_DIR}" describe --always --dirty --abbrev=8 --match=NONE
                  OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
  if(NOT failed AND commit)
    set(text "${VERSION} (git ${commit})")
  endif()
endif()
set(source "#include \"base/version.h\"\n\nstd::string_view quorven_version() { return \"${text}\"; }\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL source)
  file(WRITE "${OUTPUT}" "${source}")
endif()
