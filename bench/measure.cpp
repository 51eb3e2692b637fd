// zolmeasure: runs a command as a whole process, a warm-up and then RUNS
// times, and prints the median wall time in seconds and the largest peak
// resident set in KiB:   zolmeasure RUNS COMMAND [ARGUMENTS...]
// Prints "SECONDS PEAK_KIB"; exits 1 when any run fails. The command's
// output is dropped.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// One run: its wall time, and its peak resident set (KiB) through `peak`.
// Negative time when the command failed.
double run_once(char** command, long* peak) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    // What the command says is not the benchmark's: bench/run has run it
    // once in the open before.
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    execvp(command[0], command);
    std::perror(command[0]);
    _exit(127);
  }
  int status = 0;
  struct rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) return -1;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  *peak = usage.ru_maxrss;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || std::atoi(argv[1]) < 1) {
    std::fprintf(stderr, "usage: zolmeasure RUNS COMMAND [ARGUMENTS...]\n");
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  char** command = argv + 2;
  long peak = 0, most = 0;
  if (run_once(command, &peak) < 0) {
    std::fprintf(stderr, "zolmeasure: %s failed\n", command[0]);
    return 1;
  }
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const double t = run_once(command, &peak);
    if (t < 0) {
      std::fprintf(stderr, "zolmeasure: %s failed\n", command[0]);
      return 1;
    }
    times.push_back(t);
    most = std::max(most, peak);
  }
  std::sort(times.begin(), times.end());
  const double median = runs % 2 == 1 ? times[runs / 2] : (times[runs / 2 - 1] + times[runs / 2]) / 2;
  std::printf("%.6f %ld\n", median, most);
  return 0;
}
