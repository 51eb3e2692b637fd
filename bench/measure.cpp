// zolmeasure: runs a command as a whole process, a warm-up and then RUNS
// times, and prints the median wall time in seconds, the largest peak
// resident set in KiB and the median processor time (user and system) in
// seconds:   zolmeasure RUNS COMMAND [ARGUMENTS...]
// Prints "SECONDS PEAK_KIB CPU_SECONDS"; exits 1 when any run fails. The
// command's output is dropped.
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

// One run: its wall time, and its peak resident set (KiB) and processor
// time through `peak` and `cpu`. Negative time when the command failed.
double run_once(char** command, long* peak, double* cpu) {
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
  *cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return seconds;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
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
  double cpu = 0;
  if (run_once(command, &peak, &cpu) < 0) {
    std::fprintf(stderr, "zolmeasure: %s failed\n", command[0]);
    return 1;
  }
  std::vector<double> times, cpus;
  for (int i = 0; i < runs; ++i) {
    const double t = run_once(command, &peak, &cpu);
    if (t < 0) {
      std::fprintf(stderr, "zolmeasure: %s failed\n", command[0]);
      return 1;
    }
    times.push_back(t);
    cpus.push_back(cpu);
    most = std::max(most, peak);
  }
  std::printf("%.6f %ld %.6f\n", median(times), most, median(cpus));
  return 0;
}
