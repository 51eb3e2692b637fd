// The host's operating-system command: a program run with its arguments,
// never through a shell.
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>
#include <vector>

#include "zolhost.h"

extern char** environ;

namespace zolhost {

namespace {

struct CommandLog {
  std::vector<CommandRun> runs;
  CommandWatch watch;
};

// Notes a run and hands it to the watch.
int32_t note_run(Host& host, CommandRun run, const std::vector<std::string>& words) {
  CommandLog& log = host.state<CommandLog>();
  log.runs.push_back(std::move(run));
  if (log.watch) log.watch(log.runs.back(), words);
  const int32_t status = log.runs.back().status;
  keep_recent(log.runs);
  return status;
}

}  // namespace

const std::vector<CommandRun>& commands_run(Host& host) { return host.state<CommandLog>().runs; }

namespace svc {

// Splits the command into a program and its arguments: words are separated
// by blanks and tabs; a double quote begins or ends a quoted part of a
// word, in which blanks and tabs belong to the word and \" and \\ stand for
// " and \ (any other backslash is itself); outside quotes every character
// but a blank, a tab and a double quote stands for itself. Nothing else is
// interpreted (no expansion of any kind, no shell). False for a quote left
// open or no word at all.
static bool split_words(const char* command, int32_t length, std::vector<std::string>* words) {
  std::string word;
  bool in_word = false;
  bool quoted = false;
  for (int32_t i = 0; i < length && command[i] != '\0'; ++i) {
    const char c = command[i];
    if (quoted) {
      if (c == '"') {
        quoted = false;
      } else if (c == '\\' && i + 1 < length && (command[i + 1] == '"' || command[i + 1] == '\\')) {
        word.push_back(command[++i]);
      } else {
        word.push_back(c);
      }
    } else if (c == ' ' || c == '\t') {
      if (in_word) words->push_back(word);
      word.clear();
      in_word = false;
    } else if (c == '"') {
      quoted = true;
      in_word = true;
    } else {
      word.push_back(c);
      in_word = true;
    }
  }
  if (quoted) return false;
  if (in_word) words->push_back(word);
  return !words->empty();
}

// Runs the program the first word names (found on the search path) with
// the words as its arguments and waits for it. Returns 0 when the program
// ran, its exit status (or 128 + the signal that ended it) in *result;
// kCommandFailed when it could not be started.
static int32_t spawn_and_wait(std::vector<std::string> words, int32_t* result) {
  if (result != nullptr) *result = 0;
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return kCommandFailed;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return kCommandFailed;
  }
  int32_t code = 0;
  if (WIFEXITED(status)) code = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) code = 128 + WTERMSIG(status);
  if (result != nullptr) *result = code;
  return kOk;
}

// Every "%s" of `text` replaced by `file`.
static std::string with_file(const std::string& text, const std::string& file) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 's') {
      out += file;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The host's command routine: the command up to `length` bytes or its NUL,
// run by run_command.
int32_t wzoscmd(const char* command, int32_t length, int32_t* result) {
  int32_t n = 0;
  while (command != nullptr && n < length && command[n] != '\0') ++n;
  return run_command(Host::current(), std::string(command != nullptr ? command : "", static_cast<size_t>(n)), result);
}

}  // namespace svc

int32_t run_command(Host& host, const std::string& command, int32_t* result) {
  if (result != nullptr) *result = 0;
  if (const int32_t refused = host.program_refusal("run_command")) return refused;
  int32_t code = 0;
  std::vector<std::string> words;
  const bool split = svc::split_words(command.c_str(), static_cast<int32_t>(command.size()), &words);
  const int32_t status = split ? svc::spawn_and_wait(words, &code) : kCommandFailed;
  if (result != nullptr) *result = code;
  return note_run(host, CommandRun{command, status, code}, words);
}

int32_t run_command_on_file(Host& host, const std::string& command, const std::string& file, int32_t* result) {
  if (result != nullptr) *result = 0;
  if (const int32_t refused = host.program_refusal("run_command_on_file")) return refused;
  int32_t code = 0;
  std::vector<std::string> words;
  const bool split = svc::split_words(command.c_str(), static_cast<int32_t>(command.size()), &words);
  for (std::string& word : words) word = svc::with_file(word, file);
  const int32_t status = split ? svc::spawn_and_wait(words, &code) : kCommandFailed;
  if (result != nullptr) *result = code;
  return note_run(host, CommandRun{svc::with_file(command, file), status, code}, words);
}

void watch_commands(Host& host, CommandWatch watch) {
  if (host.program_refusal("watch_commands") == kOk) host.state<CommandLog>().watch = std::move(watch);
}

}  // namespace zolhost
