#pragma once
// Stops the process on a broken invariant. Every such stop goes through here so
// that the report always names the offending value.
#include <cstddef>
#include <string_view>

[[noreturn]] void fail(std::string_view message);

// The report for an index outside an array: names the index and the length.
[[noreturn]] void fail_index(std::size_t index, std::size_t length);

// The report for two sequences that must be as long as each other.
[[noreturn]] void fail_length_mismatch(std::string_view what, std::size_t expected, std::size_t found);
