#pragma once
// The program's version, as `--version` prints it: the project version, and
// the git commit it was built from when built from a checkout
// ("0.1.0 (git 1a2b3c4d)"), with "-dirty" when the checkout had changes.
#include <string_view>

std::string_view quorven_version();
