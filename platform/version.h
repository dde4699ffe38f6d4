#pragma once

namespace quorvia {

// The program's version, "major.minor.patch".
const char* programVersion();

}  // namespace quorvia
