// Runs another program and waits for it, without a shell: every argument reaches the
// program exactly as given, whatever characters it holds.
//
//   int status = runProgram({"update-mime-database", dataHome + "/mime"});
#pragma once

#include <string>
#include <vector>

namespace quorvia {

// argv[0] is looked up in PATH unless it holds a "/". Standard input, output and error go
// to /dev/null. Returns the exit status, or -1 when the program could not be started or
// did not exit normally.
int runProgram(const std::vector<std::string>& argv);

// The absolute path of the running program, or "" when it cannot be found.
std::string currentProgramPath();

}  // namespace quorvia
