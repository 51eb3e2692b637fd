// What the tests of svgplay's destinations share (destination_support.h).
#include "destination_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "host_disk_writes.h"
#include "host_set_delivery.h"
#include "processes.h"
#include "set_delivery_parts.h"
#include "temp_folder.h"
#include "svgplay_support.h"
#include "zolhost.h"

// Builds the inputs for delivery tests and inspects what a run left on disk. Scripts and pictures
// are generated first, then played either in a child process with its own environment and output
// files or inside the calling process. Other helpers forge the journals and keyed file names an
// interrupted delivery would leave, with either a fixed key or one derived from the journal file
// itself. The remaining ones count stray files and capture a file's content and identity for
// comparison before and after a run.
extern char** environ;

namespace svgtest {

std::string document(int lines) {
  std::string script = "open width=100 height=100\npage\nimage p file=pic.png\nbegin-image p\n";
  for (int i = 0; i < lines; ++i) script += "line " + std::to_string(i % 97) + " 0 50 " + std::to_string(i % 89) + "\n";
  return script + "end-page\nclose\n";
}

// The text goes between the quotes unescaped, so it must not itself contain a quote.
std::string with_images(const std::string& text, int images) {
  std::string script = "open width=100 height=100\npage\ntext 10 10 \"" + text + "\"\nimage p file=pic.png\n";
  for (int k = 0; k < images; ++k) script += "begin-image p\n";
  return script + "draw-image p 0 0 0 0\nend-page\nclose\n";
}

void write_picture(const std::string& path, unsigned char shade) {
  // 48 bytes are 4 x 4 pixels of 3 channels, all of the same shade.
  write_png(path, 4, 4, 3, std::vector<unsigned char>(48, shade));
}

Leftovers leftovers(const std::string& folder, const std::vector<std::string>& expected) {
  Leftovers left;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    // Only the bare name is compared, at any depth. An expected folder is not counted itself, but
    // the walk still enters it and counts what it holds.
    if (std::find(expected.begin(), expected.end(), name) != expected.end()) continue;
    ++left.files;
    // A folder or other special entry raises the file count but adds no bytes.
    if (e.is_regular_file()) left.bytes += e.file_size();
  }
  return left;
}

std::vector<std::string> environment_with_tmpdir(const std::string& tmp) {
  // The inherited TMPDIR is dropped below, so the child sees a single value and not two competing
  // ones.
  std::vector<std::string> environment = {"TMPDIR=" + tmp};
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "TMPDIR=", 7) != 0) environment.push_back(*e);
  return environment;
}

pid_t start_svgplay(const std::string& folder, const std::string& tmp, const std::vector<std::string>& args,
                    const std::string& out, const std::string& err, int out_fd,
                    const std::vector<std::string>& wrapper, const std::string& program) {
  // envp holds pointers into these strings, so the vector must stay alive and unchanged until the
  // spawn call returns.
  std::vector<std::string> environment = environment_with_tmpdir(tmp);
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A descriptor of 0 or more becomes the child's standard output, and then the name in out is not
  // used.
  if (out_fd >= 0)
    posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, (folder + "/" + out).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, (folder + "/" + err).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // File actions run in the order they were added. The change of folder comes after the opens, so
  // that a relative folder is resolved from the parent's directory there and not from inside
  // itself.
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  // An ignored signal stays ignored across exec, so these are reset to their defaults whatever the
  // test process has done with them.
  for (const int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGXFSZ}) sigaddset(&defaults, signal);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  // With a wrapper, its first word is what gets spawned, and the program and its arguments become
  // the wrapper's own arguments.
  std::vector<std::string> words = wrapper;
  words.push_back(program.empty() ? zoltest::built("svgplay") : program);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : words) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  EXPECT_EQ(::posix_spawnp(&pid, words[0].c_str(), &actions, &attributes, argv.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return pid;
}

std::string svgplay_for_every_user(const std::string& folder) {
  namespace fs = std::filesystem;
  fs::create_directories(folder);
  // Set explicitly, because the mode of a newly created folder is cut down by the umask. Parent
  // folders keep the mode they have.
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  for (const char* name : {"svgplay", "libzolpdsvg.so"}) {
    const std::string copy = folder + "/" + name;
    fs::copy_file(zoltest::built(name), copy, fs::copy_options::overwrite_existing);
    fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  }
  return folder + "/svgplay";
}

int play_here(const std::string& script, const std::string& output, const std::string& out, const std::string& err,
              const svgplay::PlayOptions& given) {
  std::FILE* file = std::fopen(script.c_str(), "rb");
  std::FILE* out_file = std::fopen(out.c_str(), "wb");
  std::FILE* err_file = std::fopen(err.c_str(), "wb");
  // 99 reports that a file could not be opened; nothing has been played then.
  if (file == nullptr || out_file == nullptr || err_file == nullptr) return 99;
  svgplay::PlayOptions options = given;
  options.output = output;
  int status = 0;
  {
    // The inner block destroys the host before the streams are closed and before the process
    // folders are removed.
    zolhost::Host host;
    status = svgplay::play_file(host, file, script, options, out_file, err_file);
  }
  std::fclose(file);
  std::fclose(out_file);
  std::fclose(err_file);
  // The process ends without its static clean-up: its folders of temporary
  // files go now, as they go at a normal end.
  zolhost::remove_process_folders();
  return status;
}

std::string planted_kept_name(const std::string& name) {
  return zolhost::keyed_beside_name(name, ".zolkept-", kPlantedKey);
}

std::string planted_second_name(const std::string& name) {
  return zolhost::keyed_beside_name(name, ".zolnew-", kPlantedKey);
}

namespace {

std::string hex16(uint64_t value) {
  // Sixteen digits and the terminating null. Zero padding keeps the width fixed: 255 becomes
  // 00000000000000ff.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

// A journal's text: its head line, state, count, `head` fields, entries.
std::string journal_text(int version, char state, const std::vector<std::string>& head,
                         const std::vector<std::vector<std::string>>& entries) {
  std::string text = "zolhost journal " + std::to_string(version) + "\n" + state + "\n" +
                     std::to_string(entries.size()) + "\n";
  // A null ends each field, so an empty field still takes its place and a field may contain a
  // newline. The count above is of entries, not of fields.
  for (const std::string& field : head) text += field + '\0';
  for (const auto& entry : entries)
    for (const std::string& field : entry) text += field + '\0';
  return text;
}

}  // namespace

std::string planted_journal(char state, const std::string& destination,
                            const std::vector<std::vector<std::string>>& entries, int version) {
  std::vector<std::string> head = {hex16(kPlantedKey), std::string(), destination};
  // Inserted second, which gives the same field order as SealedPlant::write: key, seal, empty
  // field, destination.
  if (version == 4) head.insert(head.begin() + 1, hex16(kPlantedKey));  // a seal its file never had
  return journal_text(version, state, head, entries);
}

SealedPlant::SealedPlant(const std::string& journal) : path_(journal) {
  // The file has to exist first, since its birth time and inode number go into the set key.
  // Replacing it with a new file afterwards would leave set_key_ no longer matching.
  zoltest::write_file(journal, "");
  struct stat st {};
  timespec born{};
  EXPECT_TRUE(zolhost::delivery_detail::status_at(AT_FDCWD, journal, &st, &born)) << journal;
  EXPECT_TRUE(zolhost::delivery_detail::born_known(born)) << "no birth time on this file system";
  set_key_ = zolhost::delivery_detail::set_key_of(kPlantedKey, born, st.st_ino);
}

std::string SealedPlant::kept_name(const std::string& name) const {
  return zolhost::keyed_beside_name(name, ".zolkept-", set_key_);
}

std::string SealedPlant::second_name(const std::string& name) const {
  return zolhost::keyed_beside_name(name, ".zolnew-", set_key_);
}

void SealedPlant::write(char state, const std::string& destination,
                        const std::vector<std::vector<std::string>>& entries) const {
  const std::string seal = hex16(zolhost::delivery_detail::seal_of(set_key_));
  zoltest::write_file(path_, journal_text(4, state, {hex16(kPlantedKey), seal, std::string(), destination}, entries));
}

std::vector<std::string> identity_of(const std::string& path) {
  struct stat st {};
  // lstat identifies a symbolic link itself, not its target.
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return {std::to_string(st.st_dev), std::to_string(st.st_ino)};
}

// Joins content with device and inode, so a file replaced by another with equal content still
// compares as different.
std::string state_of(const std::string& path) {
  const std::vector<std::string> id = identity_of(path);
  return zoltest::read_file(path) + "@" + id[0] + ":" + id[1];
}

// Unset, empty, non-numeric, zero and negative values all give the fallback; "12x" counts as 12.
int count_from_environment(const char* name, int fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  const int count = std::atoi(text);
  return count > 0 ? count : fallback;
}

}  // namespace svgtest
