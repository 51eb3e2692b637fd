// Programs run as a user runs them: the program and its arguments, never a
// shell line; and child processes of a test, waited for.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include <functional>
#include <string>
#include <vector>

namespace zoltest {

struct ProgramRun {
  int status = -1;  // the exit status; -1 when the program did not run or did not exit
  std::string out;  // what it wrote to standard output
  std::string err;  // and to standard error
};

// What a program run may use, set in its process before it starts.
struct RunLimits {
  uint64_t address_space = 0;  // bytes of address space (RLIMIT_AS); 0: this process's limit
};

// Runs `program` (a path, or a name found on the PATH) with `args`, each
// passed as one argument, in the folder `cwd` (empty: this process's
// folder), with `input` on its standard input, under `limits`.
ProgramRun run_program(const std::string& program, const std::vector<std::string>& args, const std::string& cwd = "",
                const std::string& input = "", const RunLimits& limits = {});

// `text` as one word of a shell's line (a script a test writes names a
// path that may hold blanks): in single quotes, a quote in it written '\''.
std::string shell_word(const std::string& text);

// The path of `name` (svgplay, the module) in the build tree: in the folder
// $ZOL_BUILD_DIR names (ctest sets it), else beside the module this tree
// builds.
std::string built(const std::string& name);

// The exit status of the child process `pid` once it has ended, or 128 and
// the signal that ended it; -1 when it cannot be waited for.
int wait_for(pid_t pid);

// Runs `body` in a child process (standard output flushed first, so that
// the child does not write it again) to its end: its exit status, or 128
// and the signal that ended it.
int in_child(const std::function<int()>& body);

}  // namespace zoltest
