/*
 * Prints a fatal report to stderr and aborts; the two special reports only build their text and
 * hand it to fail. Stdout is flushed first because abort may discard buffered output.
 */
#include "base/fail.h"

#include <cstdio>
#include <cstdlib>
#include <string>

void fail(std::string_view message) {
  std::fflush(stdout);
  std::fprintf(stderr, "fatal: %.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::abort();
}

void fail_length_mismatch(std::string_view what, std::size_t expected, std::size_t found) {
  fail("length mismatch: " + std::string(what) + " holds " + std::to_string(found) + " but " +
       std::to_string(expected) + " were expected");
}

void fail_index(std::size_t index, std::size_t length) {
  fail("index out of bounds: the len is " + std::to_string(length) + " but the index is " + std::to_string(index));
}
