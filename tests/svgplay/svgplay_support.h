// Helpers of the svgplay tests: temporary folders, files, the svgplay
// command run as a user runs it, and small PNG files.
#pragma once

#include <string>
#include <vector>

namespace svgtest {

// A fresh folder under the test's temporary directory.
std::string make_folder(const std::string& name);
void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);

struct Run {
  int status = -1;  // the exit status, -1 when the command did not exit
  std::string out;
  std::string err;
};

// Runs a program (a path, or a name looked up on the PATH) with `args`
// (each passed as one argument, no shell) in the folder `cwd`, with `input`
// on its standard input.
Run run_program(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                const std::string& input = "");
// Runs the built svgplay so (the build's own, when the program names it).
Run run_svgplay(const std::vector<std::string>& args, const std::string& cwd, const std::string& input = "");

// Writes a PNG file of `width` x `height` pixels of `channels` (3 or 4)
// bytes each, rows after each other.
void write_png(const std::string& path, int width, int height, int channels, const std::vector<unsigned char>& pixels);

// The lines of the README's block of every call (between "```play" and
// "```"), joined with line ends.
std::string readme_calls();

}  // namespace svgtest
