/*
 * Runs programs and child processes for tests and turns the way they end into a status and text. A
 * program's input is written to a file before it starts, and its output is read from files once it
 * has been waited for, so no pipe can fill up and block. Without a limit the program goes through
 * posix_spawnp; with one it goes through a fork that sets the limit first.
 */
#include "processes.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "temp_folder.h"

extern char** environ;

namespace zoltest {

namespace {

// Starts the program as posix_spawnp would with the actions run_program
// gives, with the limits set in the child first: its process id, or -1.
pid_t spawn_limited(const std::string& program, char* const* argv, const std::string& in, const std::string& out,
                    const std::string& err, const std::string& cwd, const RunLimits& limits) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  // The child: nothing but system calls until the program runs.
  const int streams[3] = {::open(in.c_str(), O_RDONLY), ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644),
                          ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)};
  // Any step that fails from here on ends the child with 127, before the program runs.
  for (int fd = 0; fd < 3; ++fd)
    if (streams[fd] < 0 || ::dup2(streams[fd], fd) < 0) ::_exit(127);
  if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(127);
  // Soft and hard limit are both set, so the program cannot simply raise its own; the limit stays
  // in force across execvp.
  const rlimit space{static_cast<rlim_t>(limits.address_space), static_cast<rlim_t>(limits.address_space)};
  if (::setrlimit(RLIMIT_AS, &space) != 0) ::_exit(127);
  ::execvp(program.c_str(), argv);
  ::_exit(127);
}

}  // namespace

ProgramRun run_program(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                const std::string& input, const RunLimits& limits) {
  // The three streams go through files of a folder of the run's own, so
  // that neither side waits on the other.
  const TempFolder streams("zolrun");
  const std::string in = streams.file("stdin"), out = streams.file("stdout"), err = streams.file("stderr");
  write_file(in, input);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The actions run in the order added, so the streams are open before the folder changes; a
  // relative program path is then looked up from cwd.
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ProgramRun run;
  pid_t pid = 0;
  // posix_spawn has no attribute for resource limits, hence the second way of starting.
  const bool started = limits.address_space == 0
                           ? posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0
                           : (pid = spawn_limited(program, argv.data(), in, out, err, cwd, limits)) > 0;
  if (started) {
    int raw = 0;
    // A program ended by a signal leaves status at -1 here, unlike in wait_for.
    if (waitpid(pid, &raw, 0) == pid && WIFEXITED(raw)) run.status = WEXITSTATUS(raw);
  }
  posix_spawn_file_actions_destroy(&actions);
  run.out = read_file(out);
  run.err = read_file(err);
  return run;
}

std::string shell_word(const std::string& text) {
  std::string word = "'";
  // A quote closes the word, adds an escaped quote and opens the word again: it's becomes
  // 'it'\''s'.
  for (const char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

std::string built(const std::string& name) {
  const char* build = std::getenv("ZOL_BUILD_DIR");
  const std::string folder =
      build != nullptr ? std::string(build) : std::filesystem::path(ZOL_MODULE_PATH).parent_path().string();
  return folder + "/" + name;
}

int wait_for(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  // A child ended by signal 9 gives 128 + 9 = 137, as a shell reports it.
  return WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

int in_child(const std::function<int()>& body) {
  std::fflush(stdout);
  const pid_t pid = ::fork();
  // _exit keeps the child from running the exit handlers and static destructors it shares with the
  // test process.
  if (pid == 0) ::_exit(body());
  return wait_for(pid);
}

}  // namespace zoltest
