// What the tests of svgplay's destinations share: documents with an image,
// small pictures, runs of the built svgplay started as a shell starts them
// (with a TMPDIR of the test's) or replayed in a child process, and what
// runs leave behind.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "player.h"

namespace svgtest {

// A document of `lines` lines with one image (pic.png beside the script).
std::string document(int lines);

// A script drawing a text and `images` images of pic.png beside it.
std::string with_images(const std::string& text, int images);

// A script whose replay fails once its image is made, before it writes
// anything (a font no face can take): what a run settles first stays for
// the test to look at. It draws pic.png beside it.
constexpr char kFailsAfterItsImage[] = "open width=100 height=100\npage\nimage p file=pic.png\nbegin-image p\n"
                                       "font f size=2147483647\nend-page\nclose\n";

// A PNG file of 4 x 4 pixels of one shade.
void write_picture(const std::string& path, unsigned char shade);

// Files and bytes under a folder (every level), but those named `expected`.
struct Leftovers {
  int files = 0;
  uintmax_t bytes = 0;
};
Leftovers leftovers(const std::string& folder, const std::vector<std::string>& expected = {});

// The environment with TMPDIR set to `tmp`.
std::vector<std::string> environment_with_tmpdir(const std::string& tmp);

// Starts the built svgplay with `args` in `folder`, as a shell starts it
// (SIGPIPE and SIGXFSZ at their defaults), with TMPDIR set to `tmp`, its
// standard error to the file `err` in the folder, its standard output to
// `out` there or, when `out_fd` is not -1, to that descriptor. `wrapper` (a
// program and its arguments: unshare, setpriv, prlimit) runs svgplay when
// not empty; `program` is the svgplay run (empty: the build tree's).
// Answers its process id, for zoltest::wait_for (processes.h).
pid_t start_svgplay(const std::string& folder, const std::string& tmp, const std::vector<std::string>& args,
                    const std::string& out, const std::string& err, int out_fd = -1,
                    const std::vector<std::string>& wrapper = {}, const std::string& program = "");

// The build tree's svgplay and the module beside it, copied into the folder
// `folder` (made, with the copies, readable and enterable by every user),
// for a run as another user, who may not enter the build tree (a checkout
// in a folder only its owner may enter): the copy of svgplay, which loads
// the module beside it.
std::string svgplay_for_every_user(const std::string& folder);

// Replays the script file `script` in this process (a child about to end)
// as svgplay does, to `output`, its standard output and error to the files
// `out` and `err`.
int play_here(const std::string& script, const std::string& output, const std::string& out, const std::string& err,
              const svgplay::PlayOptions& given = {});

// A count a test takes from the environment variable `name` (a stress
// run's size: the full size is run by hand), else `fallback`.
int count_from_environment(const char* name, int fallback);

// Journals a test plants at a destination's journal name, as the host
// writes them (host/files/journal.cpp): the key they are checked with, the
// kept and second names beside `name` it checks, and a journal's text: its
// state, its key, the folder (the journal's own) and the destination's
// name, then each entry's fields (role, folder, name, name written, kept
// and second names, the new file's device and inode). Of `version` 3, an
// earlier build's, whose names the key alone checks; of version 4, this
// build's, with a seal its file never had.
constexpr uint64_t kPlantedKey = 0x5eed5eed5eed5eedULL;
std::string planted_kept_name(const std::string& name);
std::string planted_second_name(const std::string& name);
std::string planted_journal(char state, const std::string& destination,
                            const std::vector<std::vector<std::string>>& entries, int version = 3);

// A journal of this build's format planted as its run writes one: its file
// made first, the kept and second names its birth keys, then its text
// written into that file (write), sealed.
class SealedPlant {
 public:
  explicit SealedPlant(const std::string& journal);
  std::string kept_name(const std::string& name) const;
  std::string second_name(const std::string& name) const;
  void write(char state, const std::string& destination, const std::vector<std::vector<std::string>>& entries) const;

 private:
  std::string path_;
  uint64_t set_key_ = 0;
};

// The identity of a file, as a journal records it: {device, inode}.
std::vector<std::string> identity_of(const std::string& path);
// A file's bytes and identity, to tell that nothing touched it.
std::string state_of(const std::string& path);


}  // namespace svgtest
