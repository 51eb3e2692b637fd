// How svgplay delivers a document and its images where other users and
// other containers could turn the delivery against the run: links in a
// shared folder (at a name, on the way), runs in separate PID namespaces,
// a folder at an image's name with -o -, whatever stands at the lock
// file's name, the checks before the replay, notes that speak only of what
// happened, and every image placed however many there are. Kills and stops:
// delivery_stops_test.cpp; journals: delivery_journal_test.cpp.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "destination_support.h"
#include "player.h"
#include "processes.h"
#include "svg_check.h"
#include "svgplay_support.h"
#include "temp_folder.h"
#include "zolhost.h"

namespace {

namespace fs = std::filesystem;
using namespace svgtest;
using zoltest::in_child;
using zoltest::wait_for;

// Links of another user in a sticky folder others may write (1777, owned
// by another user than the runner), at the document's name, at an image's
// name, and dangling at an image's name: refused before the replay, the
// link named, its target untouched and nothing made; a link of the
// runner's own there is followed. As root and as an unprivileged user:
// bare ids that no user of the machine need hold (setpriv and lchown take
// numbers), running a copy of svgplay that such a user can reach.
TEST(SvgplayDelivery, LinksInASharedFolderAreRefusedBeforeTheReplay) {
  if (::geteuid() != 0) GTEST_SKIP() << "runs as other users, as root";
  const uid_t runner_uid = 64101, other_uid = 64102;
  const gid_t runner_gid = 64101, other_gid = 64102;
  enum Link { kDocument, kImage, kDanglingImage, kOwnImage };
  struct Row {
    const char* what;
    Link link;
  };
  const Row rows[] = {
      {"another user's link at the document's name", kDocument},
      {"another user's link at an image's name", kImage},
      {"another user's dangling link at an image's name", kDanglingImage},
      {"the runner's own link at an image's name", kOwnImage},
  };
  const std::string rule =
      "it is a symbolic link that belongs to another user in a sticky folder others may write (such a link is "
      "followed only when it is this user's or the folder owner's)";
  for (const bool as_root : {true, false}) {
    const uid_t uid = as_root ? 0 : runner_uid;
    const gid_t gid = as_root ? 0 : runner_gid;
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.what) + (as_root ? ", as root" : ", as an unprivileged user"));
      const zoltest::TempFolder temp("svgplay-links");
      const std::string f = temp.path();
      ASSERT_EQ(::chmod(f.c_str(), 0755), 0);
      write_picture(f + "/pic.png", 0x40);
      zoltest::write_file(f + "/x.play", with_images("links", 2));
      // The runner's own files, and a TMPDIR it may write.
      const std::string home = f + "/home", tmp = f + "/tmp", shared = f + "/shared";
      for (const std::string& folder : {home, tmp, shared}) fs::create_directory(folder);
      zoltest::write_file(home + "/victim.svg", "the runner's document");
      zoltest::write_file(home + "/victim.png", "the runner's picture");
      for (const std::string& path : {home, tmp, home + "/victim.svg", home + "/victim.png"})
        ASSERT_EQ(::chown(path.c_str(), uid, gid), 0);
      // The shared folder is another user's than the runner's: the link's
      // owner is neither.
      ASSERT_EQ(::chown(shared.c_str(), as_root ? runner_uid : 0, as_root ? runner_gid : 0), 0);
      ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
      const std::string at = shared + "/" + (row.link == kDocument ? "out.svg" : row.link == kDanglingImage ? "out_2.png" : "out_1.png");
      const std::string to = home + "/" + (row.link == kDocument ? "victim.svg" : row.link == kDanglingImage ? "made.png" : "victim.png");
      fs::create_symlink(to, at);
      const std::string svgplay = svgtest::svgplay_for_every_user(f + "/bin");
      ASSERT_EQ(::lchown(at.c_str(), row.link == kOwnImage ? uid : other_uid, row.link == kOwnImage ? gid : other_gid), 0);
      const std::vector<std::string> wrapper =
          as_root ? std::vector<std::string>{}
                  : std::vector<std::string>{"setpriv", "--reuid=" + std::to_string(uid),
                                             "--regid=" + std::to_string(gid), "--clear-groups"};
      const int status = wait_for(start_svgplay(f, tmp, {"x.play", "-o", shared + "/out.svg", "--trace"}, "run.out",
                                                "run.err", -1, wrapper, svgplay));
      const std::string err = zoltest::read_file(f + "/run.err");
      if (row.link == kOwnImage) {
        EXPECT_EQ(status, 0) << err;
        EXPECT_EQ(zoltest::read_file(home + "/victim.png").substr(1, 3), "PNG");
        continue;
      }
      EXPECT_EQ(status, 1) << err;
      const std::string reason = row.link == kDocument ? rule : "its image file " + at + ": " + rule;
      EXPECT_TRUE(holds_line(err, "svgplay: cannot write the document to " + shared + "/out.svg: " + reason)) << err;
      EXPECT_EQ(err.find(" -> "), std::string::npos) << "a call replayed:\n" << err;
      EXPECT_EQ(zoltest::read_file(home + "/victim.svg"), "the runner's document");
      EXPECT_EQ(zoltest::read_file(home + "/victim.png"), "the runner's picture");
      EXPECT_FALSE(fs::exists(home + "/made.png"));
      EXPECT_EQ(leftovers(shared, {fs::path(at).filename().string()}).files, 0);
      EXPECT_EQ(leftovers(tmp).files, 0);
    }
  }
}

// Two runs in separate PID namespaces (two containers, each run the first
// process of its own, so of one process id) sharing the output folder and
// TMPDIR, the second, short, started while the first writes a large
// document: neither takes the other's files for a killed run's, and both
// write their documents and images.
TEST(SvgplayDelivery, RunsInSeparatePidNamespacesKeepEachOthersFiles) {
  const std::vector<std::string> unshare = {"unshare", "--pid", "--fork", "--mount-proc"};
  if (zoltest::run_program("unshare", {"--pid", "--fork", "--mount-proc", "true"}).status != 0)
    GTEST_SKIP() << "unshare is refused here";
  const zoltest::TempFolder temp("svgplay-namespaces");
  const std::string f = temp.path();
  const std::string tmp = f + "/tmp";
  fs::create_directory(tmp);
  write_picture(f + "/pic.png", 0x40);
  zoltest::write_file(f + "/big.play", svgtest::document(800000));
  zoltest::write_file(f + "/small.play", svgtest::document(10));
  for (int attempt = 0; attempt < 3; ++attempt) {
    SCOPED_TRACE(std::string("attempt ") + std::to_string(attempt));
    const pid_t a = start_svgplay(f, tmp, {"big.play", "-o", "a.svg"}, "a.out", "a.err", -1, unshare);
    // The second starts once the first has its folder in TMPDIR.
    for (int wait = 0; wait < 10000 && leftovers(tmp).files == 0; ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(wait_for(start_svgplay(f, tmp, {"small.play", "-o", "b.svg"}, "b.out", "b.err", -1, unshare)), 0)
        << zoltest::read_file(f + "/b.err");
    EXPECT_EQ(wait_for(a), 0) << zoltest::read_file(f + "/a.err");
    for (const std::string name : {"a", "b"}) {
      EXPECT_SVG_SOUND(zoltest::read_file(f + "/" + name + ".svg"));
      EXPECT_TRUE(fs::exists(f + "/" + name + "_1.png"));
      fs::remove(f + "/" + name + ".svg");
      fs::remove(f + "/" + name + "_1.png");
    }
  }
  EXPECT_EQ(leftovers(f, {"tmp", "pic.png", "big.play", "small.play", "a.out", "a.err", "b.out", "b.err"}).files, 0);
  EXPECT_EQ(leftovers(tmp).files, 0);
}

// -o - with a folder at an image's name in the working folder: refused
// before the replay when it stands there from the start; when it comes
// while the script replays, no image takes its place (the earlier ones
// stay byte for byte), the reason is the folder, and nothing goes to
// standard output.
TEST(SvgplayDelivery, StandardOutputsImagesTakeTheirPlacesAsOneSet) {
  const zoltest::TempFolder temp("svgplay-stdout-set");
  const std::string f = temp.path();
  const std::string work = f + "/work", tmp = f + "/tmp";
  fs::create_directory(work);
  fs::create_directory(tmp);
  write_picture(f + "/pic.png", 0x30);
  zoltest::write_file(f + "/doc.play", with_images("new", 5));
  for (int k = 1; k <= 5; ++k) zoltest::write_file(work + "/doc_" + std::to_string(k) + ".png", "old " + std::to_string(k));
  const std::string third = work + "/doc_3.png";
  for (const bool from_the_start : {true, false}) {
    SCOPED_TRACE(from_the_start ? "there from the start" : "made while the script replays");
    fs::remove_all(third);
    int status = 0;
    if (from_the_start) {
      fs::create_directories(third + "/inside");
      status = wait_for(start_svgplay(work, tmp, {"../doc.play", "-o", "-", "--trace"}, "../run.out", "../run.err"));
    } else {
      zoltest::write_file(third, "old 3");
      status = in_child([&] {
        if (::chdir(work.c_str()) != 0) return 97;
        ::setenv("TMPDIR", tmp.c_str(), 1);
        svgplay::PlayOptions options;
        options.after_open = [&](const svgplay::Call&) {
          fs::remove(third);
          fs::create_directories(third + "/inside");
        };
        return play_here(f + "/doc.play", "-", f + "/run.out", f + "/run.err", options);
      });
    }
    const std::string err = zoltest::read_file(f + "/run.err");
    EXPECT_EQ(status, 1) << err;
    const std::string said = from_the_start ? "svgplay: cannot write the images of the document to the working folder " +
                                                  work + ": its image file " + third + " is a folder"
                                            : "host: cannot write " + third + ": Is a directory";
    EXPECT_TRUE(holds_line(err, said)) << err;
    if (from_the_start) {
      EXPECT_EQ(err.find(" -> "), std::string::npos) << "a call replayed:\n" << err;
    }
    EXPECT_EQ(zoltest::read_file(f + "/run.out"), "");
    for (const int k : {1, 2, 4, 5})
      EXPECT_EQ(zoltest::read_file(work + "/doc_" + std::to_string(k) + ".png"), "old " + std::to_string(k));
    EXPECT_TRUE(fs::is_directory(third));
    EXPECT_EQ(leftovers(work, {"doc_1.png", "doc_2.png", "doc_3.png", "inside", "doc_4.png", "doc_5.png"}).files, 0);
    EXPECT_EQ(leftovers(tmp).files, 0);
  }
}

// Whatever stands at the lock file's name (or the journal's) that no run
// of this user's made is left as it is and refused before the replay, the
// lock file named; an empty file of the user's own (a killed run's lock)
// is taken.
TEST(SvgplayDelivery, OnlyALockFileOfTheUsersOwnIsTakenBeforeTheReplay) {
  const zoltest::TempFolder temp("svgplay-lock-entries");
  const std::string f = temp.path();
  write_picture(f + "/pic.png", 0x50);
  zoltest::write_file(f + "/x.play", with_images("lock", 1));
  const std::string out = f + "/out.svg", lock = out + ".zollock", journal = out + ".zoljournal";
  enum Entry { kOwnEmpty, kNotEmpty, kOtherUsers, kFifo, kDevice, kLink, kFolder, kJournalFolder };
  struct Row {
    const char* what;
    Entry entry;
    const char* refused_as;  // "" : taken
  };
  const Row rows[] = {
      {"an empty file of the user's own", kOwnEmpty, ""},
      {"a file that is not empty", kNotEmpty, "a file that is not empty"},
      {"another user's empty file", kOtherUsers, "a file of another user"},
      {"a FIFO", kFifo, "a FIFO"},
      {"a device", kDevice, "a device"},
      {"a symbolic link", kLink, "a symbolic link"},
      {"a folder", kFolder, "a folder"},
      {"a folder at the journal's name", kJournalFolder, "a folder"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    for (const std::string& path : {lock, journal, f + "/out_1.png"}) fs::remove_all(path);
    zoltest::write_file(out, "earlier document");
    const std::string at = row.entry == kJournalFolder ? journal : lock;
    switch (row.entry) {
      case kOwnEmpty: zoltest::write_file(at, ""); break;
      case kNotEmpty: zoltest::write_file(at, "kept notes"); break;
      case kOtherUsers:
        zoltest::write_file(at, "");
        if (::geteuid() != 0 || ::chown(at.c_str(), 4905, 4905) != 0) {
          std::printf("another user's file is made as root: the row is skipped\n");
          continue;
        }
        break;
      case kFifo: ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); break;
      case kDevice:
        if (::mknod(at.c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0) {
          std::printf("mknod is not permitted here: the row is skipped\n");
          continue;
        }
        break;
      case kLink: fs::create_symlink("x.play", at); break;
      case kFolder:
      case kJournalFolder: fs::create_directories(at + "/inside"); break;
    }
    const zoltest::ProgramRun run = svgtest::run_svgplay({"x.play", "-o", "out.svg", "--trace"}, f);
    if (*row.refused_as == '\0') {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_FALSE(fs::exists(lock));
      continue;
    }
    EXPECT_EQ(run.status, 1) << run.err;
    const bool is_journal = row.entry == kJournalFolder;
    EXPECT_TRUE(holds_line(run.err, "svgplay: cannot write the document to " + out + ": its " +
                                        (is_journal ? "journal " : "lock file ") + at + " is " + row.refused_as +
                                        "; only " + (is_journal ? "a file of this user's is taken for a journal"
                                                                : "an empty file of this user's is taken for a lock") +
                                        " (svgplay leaves it as it is: remove it, or write elsewhere)"))
        << run.err;
    EXPECT_EQ(run.err.find(" -> "), std::string::npos) << "a call replayed:\n" << run.err;
    EXPECT_EQ(zoltest::read_file(out), "earlier document");
    EXPECT_FALSE(fs::exists(f + "/out_1.png"));
    struct stat st {};
    EXPECT_EQ(::lstat(at.c_str(), &st), 0);
    if (row.entry == kNotEmpty) {
      EXPECT_EQ(zoltest::read_file(at), "kept notes");
    }
  }
}

// The checks before the replay cover what the close will need, and show
// outside text printable: a folder named with control bytes and bytes that
// are not UTF-8 (from -o and from the registry's File), image paths longer
// than the driver holds, a lock file's name past the system's limit, a
// destination whose links loop.
TEST(SvgplayDelivery, TheChecksBeforeTheReplayCoverWhatTheCloseNeeds) {
  const zoltest::TempFolder temp("svgplay-checks");
  const std::string f = temp.path();
  write_picture(f + "/pic.png", 0x70);
  zoltest::write_file(f + "/x.play", with_images("checks", 3));
  const std::string hostile = "bad\x1b[31m\a\r\n\xff";
  const std::string shown = "bad\\x1B[31m\\x07\\x0D\\x0A\\xFF";
  zoltest::write_file(f + "/" + hostile, "a file, not a folder");
  fs::create_directory(f + "/file");
  // A registry text holds no line end.
  const std::string in_registry = "bad\x1b[31m\a\xff";
  const std::string in_registry_shown = "bad\\x1B[31m\\x07\\xFF";
  zoltest::write_file(f + "/file/" + in_registry, "a file, not a folder");
  // A folder deep enough that the images' paths pass 1024 bytes; one deep
  // enough that the lock file's name passes the system's limit.
  std::string deep = f;
  while (deep.size() < 1000) deep += "/" + std::string(100, 'd');
  fs::create_directories(deep);
  std::string deeper = f;
  while (deeper.size() < PATH_MAX - 200) deeper += "/" + std::string(150, 'e');
  fs::create_directories(deeper);
  const std::string near_limit = deeper + "/" + std::string(PATH_MAX - 8 - deeper.size(), 'n') + ".svg";
  fs::create_symlink("loop.svg", f + "/loop.svg");
  struct Row {
    const char* what;
    std::vector<std::string> args;
    std::string registry;
    std::string said;
  };
  const std::string image_path = deep + "/out_3.png";
  const Row rows[] = {
      {"-o in a missing folder named with control bytes", {"-o", "none" + hostile + "/x.svg"}, "",
       "svgplay: cannot write the document to " + f + "/none" + shown + "/x.svg: the folder " + f + "/none" + shown +
           " does not exist"},
      {"-o below a file named with control bytes", {"-o", hostile + "/x.svg"}, "",
       "svgplay: cannot write the document to " + f + "/" + shown + "/x.svg: " + f + "/" + shown +
           " is not a folder"},
      {"the registry's File below a file named with control bytes", {},
       "[CORE\\PRINTING\\PRINTERS\\SVG\\PRINTER SETUP\\OUTPUT]\nFile = \"" + f + "/file/" + in_registry + "/c.svg\"\n",
       "svgplay: cannot write the document to " + f + "/file/" + in_registry_shown +
           "/c.svg (the File of CORE\\PRINTING\\PRINTERS\\SVG\\PRINTER SETUP\\OUTPUT): " + f + "/file/" +
           in_registry_shown + " is not a folder"},
      {"image paths longer than the driver holds", {"-o", deep + "/out.svg"}, "",
       "svgplay: cannot write the document to " + deep + "/out.svg: the path of its image file " + image_path +
           " has " + std::to_string(image_path.size()) + " bytes; the driver holds at most 1024"},
      {"a lock file's name past the system's limit", {"-o", near_limit}, "",
       "svgplay: cannot write the document to " + near_limit + ": the name of its lock file " + near_limit +
           ".zollock has " + std::to_string(near_limit.size() + 8) + " bytes, past the system's limit of " +
           std::to_string(PATH_MAX - 1)},
      {"a destination whose links loop", {"-o", "loop.svg"}, "",
       "svgplay: cannot write the document to " + f + "/loop.svg: Too many levels of symbolic links (its symbolic "
                                                     "links loop)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<std::string> args = {"x.play", "--trace"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    svgtest::add_registry(args, f, row.registry);
    const zoltest::ProgramRun run = svgtest::run_svgplay(args, f);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(holds_line(run.err, row.said)) << run.err;
    EXPECT_EQ(run.err.find(" -> "), std::string::npos) << "a call replayed:\n" << run.err;
  }
}

// The driver's notes of what it wrote come only with a document in place: a
// run that fails after its images were written, or whose close fails, says
// none. Without -o, a printer's viewer gets a document whose images stand
// beside it.
TEST(SvgplayDelivery, NotesSpeakOnlyOfWhatHappened) {
  const zoltest::TempFolder temp("svgplay-notes");
  const std::string f = temp.path();
  write_picture(f + "/pic.png", 0x80);
  zoltest::write_file(f + "/fails.play", kFailsAfterItsImage);
  zoltest::write_file(f + "/x.play", with_images("notes", 2));
  {
    const zoltest::ProgramRun run = svgtest::run_svgplay({"fails.play", "-o", "a.svg"}, f);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err.find("NOTE:"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(f + "/a_1.png"));
  }
  {
    // The document's place is taken by a folder once the checks are past.
    const int status = in_child([&] {
      svgplay::PlayOptions options;
      options.after_open = [&](const svgplay::Call&) { fs::create_directories(f + "/b.svg/inside"); };
      return play_here(f + "/x.play", f + "/b.svg", f + "/run.out", f + "/run.err", options);
    });
    const std::string err = zoltest::read_file(f + "/run.err");
    EXPECT_EQ(status, 1) << err;
    EXPECT_TRUE(holds_line(err, "host: cannot write " + f + "/b.svg: Is a directory")) << err;
    EXPECT_EQ(err.find("NOTE:"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(f + "/b_1.png"));
  }
  {
    const zoltest::ProgramRun run = svgtest::run_svgplay({"x.play", "-o", "c.svg"}, f);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(holds_line(run.err, "NOTE: The image files of c were written in the folder " + f + ".")) << run.err;
    EXPECT_TRUE(holds_line(run.err, "NOTE: 1 record was written to the file " + f + "/c.svg.")) << run.err;
  }
  {
    zoltest::write_file(f + "/look.sh", "ls \"$(dirname \"$1\")\" > \"$(dirname \"$0\")/listing\"\n");
    zoltest::write_file(f + "/viewer.reg", "[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]\nViewer = \"/bin/sh " + f +
                                               "/look.sh %s\"\n");
    fs::create_directory(f + "/tmp");
    const zoltest::ProgramRun run = svgtest::run_svgplay_in(f + "/tmp", {"x.play", "--registry", "viewer.reg"}, f);
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> listed;
    const std::string listing = zoltest::read_file(f + "/listing");
    for (size_t at = 0, end; (end = listing.find('\n', at)) != std::string::npos; at = end + 1)
      listed.push_back(listing.substr(at, end - at));
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"x.svg", "x_1.png", "x_2.png"}));
    EXPECT_NE(run.out.find("svgplay: handed the document to the viewer (it stays in svgplay's folder in TMPDIR "
                           "for at least 10 minutes, until a later run removes it: -o keeps a copy): /bin/sh " + f + "/look.sh "),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.err.find("NOTE:"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(f + "/x.svg"));
    EXPECT_FALSE(fs::exists(f + "/x_1.png"));
  }
}

// In a sticky folder others may write, a link at a folder's name on the
// way to the destination that belongs to another user (neither the
// runner nor the folder's owner) is refused before the replay, the link
// named, and the folder it points to is left as it is.
TEST(SvgplayDelivery, AnotherUsersFolderLinkOnTheWayIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "a link of another user is made as root";
  const zoltest::TempFolder temp("svgplay-folder-link");
  const std::string f = temp.path();
  const std::string share = f + "/share", theirs = f + "/their-choice";
  fs::create_directory(share);
  fs::create_directory(theirs);
  ASSERT_EQ(::chmod(share.c_str(), 01777), 0);
  write_picture(f + "/pic.png", 0x40);
  zoltest::write_file(f + "/x.play", with_images("link", 1));
  zoltest::write_file(theirs + "/out.svg", "the runner's document");
  zoltest::write_file(theirs + "/out_1.png", "the runner's image");
  const std::string link = share + "/reports";
  fs::create_directory_symlink(theirs, link);
  ASSERT_EQ(::lchown(link.c_str(), 54321, 54321), 0);
  const zoltest::ProgramRun run = svgtest::run_svgplay({"x.play", "-o", "share/reports/out.svg", "--trace"}, f);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_TRUE(holds_line(run.err, "svgplay: cannot write the document to " + link + "/out.svg: the symbolic link " +
                                       link + " on its way that belongs to another user in a sticky folder others "
                                       "may write (such a link is followed only when it is this user's or the "
                                       "folder owner's)"))
      << run.err;
  EXPECT_EQ(run.err.find(" -> "), std::string::npos) << "a call replayed:\n" << run.err;
  EXPECT_EQ(zoltest::read_file(theirs + "/out.svg"), "the runner's document");
  EXPECT_EQ(zoltest::read_file(theirs + "/out_1.png"), "the runner's image");
  EXPECT_EQ(zoltest::names_in(theirs), (std::vector<std::string>{"out.svg", "out_1.png"}));
  // The runner's own link there is followed.
  ASSERT_EQ(::lchown(link.c_str(), 0, 0), 0);
  const zoltest::ProgramRun own = svgtest::run_svgplay({"x.play", "-o", "share/reports/out.svg"}, f);
  EXPECT_EQ(own.status, 0) << own.err;
  EXPECT_SVG_SOUND(zoltest::read_file(theirs + "/out.svg"));
}

// A document may register more image files than the host keeps records of:
// every one is placed and said, on standard output as in a file.
TEST(SvgplayDelivery, EveryImageIsPlacedHoweverManyADocumentHas) {
  const zoltest::TempFolder temp("svgplay-many-images");
  const std::string f = temp.path();
  write_picture(f + "/pic.png", 0x50);
  const int images = 2 * static_cast<int>(zolhost::kRecordsKept) + 10;
  zoltest::write_file(f + "/many.play", with_images("many", images));
  for (const std::string output : {"-", "many.svg"}) {
    SCOPED_TRACE(output);
    const zoltest::ProgramRun run = svgtest::run_svgplay({"many.play", "-o", output}, f);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string document = output == "-" ? run.out : zoltest::read_file(f + "/" + output);
    EXPECT_SVG_SOUND(document);
    const std::string said = run.out + run.err;
    int placed = 0, told = 0;
    for (int k = 1; k <= images; ++k) {
      const std::string name = f + "/many_" + std::to_string(k) + ".png";
      placed += fs::is_regular_file(name) ? 1 : 0;
      told += said.find("svgplay: wrote " + name + " (") != std::string::npos ? 1 : 0;
      fs::remove(name);
    }
    EXPECT_EQ(placed, images);
    EXPECT_EQ(told, images);
  }
}

}  // namespace
