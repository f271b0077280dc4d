#pragma once
// Running quorven-map from tests: its verbs in process, or the built binary
// (QUORVEN_MAP_BINARY, set by the test target) through the shell.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "verbs.h"

namespace map_cli {

struct Result {
  int status;
  std::string out, err;
};

inline Result run(std::vector<std::string_view> args) {
  std::ostringstream out, err;
  const int status = run_map(args, out, err);
  return {status, out.str(), err.str()};
}

// The exit status and what the binary wrote to stdout (stderr too when the
// arguments redirect it there, "2>&1").
inline Result run_binary(const std::string& arguments) {
  const std::string command = std::string(QUORVEN_MAP_BINARY) + " " + arguments;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {-1, {}, {}};
  std::string output;
  std::array<char, 4096> buffer;
  for (std::size_t n; (n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) output.append(buffer.data(), n);
  const int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output, {}};
}

inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> l;
  std::istringstream in(text);
  for (std::string s; std::getline(in, s);) l.push_back(s);
  return l;
}

}  // namespace map_cli
