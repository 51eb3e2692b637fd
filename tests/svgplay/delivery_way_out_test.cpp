// Journals a run meets that an earlier run left, as svgplay settles them or
// refuses them: an earlier build's journal, stopped at any step of its
// placing, put back (or completed) whole and said, the run going on; and
// journals that cannot be acted on, in every state a refusal can be in,
// whose way out by hand, run by POSIX sh as printed, leaves the set whole
// and touches nothing else, after which the same run goes on.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "destination_support.h"
#include "host_disk_writes.h"
#include "host_set_delivery.h"
#include "older_journals.h"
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

// What stands in a folder, for a comparison: each name with its bytes (a
// link with where it leads), but the scripts and pictures of the test.
std::string listing(const std::string& folder) {
  std::string text;
  for (const std::string& name : zoltest::names_in(folder)) {
    const std::string path = folder + "/" + name;
    // The lock file is taken over by the next run, which removes it; a
    // refusal's script is its own.
    const auto ends = [&name](const std::string& ending) {
      return name.size() > ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0;
    };
    if (name == "pic.png" || ends(".play") || ends(".zollock") || ends(".zolsettle.sh")) continue;
    text += name;
    if (fs::is_symlink(path))
      text += " -> " + fs::read_symlink(path).string();
    else if (name.find(".zol") == std::string::npos)  // the names of a placing: their bytes are not told
      text += "=" + zoltest::read_file(path);
    text += "\n";
  }
  return text;
}

// A run of an earlier build (journal version 2 or 3) stopped after each
// change of a name in its placing, with its new files unnamed or named
// beside their targets, and a large set stopped inside its placing: the
// next run settles it in its own folder (the earlier set back byte for
// byte before the commit, the new set whole after it, nothing of the
// placing left), says what it put back, removed or completed and that the
// journal was an earlier build's, and goes on.
TEST(SvgplayDelivery, AnEarlierBuildsStoppedSetIsSettledAndTheRunGoesOn) {
  const zoltest::TempFolder temp("svgplay-older");
  const std::string f = temp.path();
  write_picture(f + "/pic.png", 0x50);
  zoltest::write_file(f + "/fails.play", kFailsAfterItsImage);
  zoltest::write_file(f + "/x.play", with_images("next", 2));
  const std::string out = f + "/out.svg";
  struct Row {
    const char* what;
    int images, earlier;     // the set's images, and how many of them stood before
    std::vector<int> steps[2];  // where it is stopped, by version 2 and 3 (empty: after each step)
  };
  const Row rows[] = {{"three images, two over earlier ones", 3, 2, {{}, {}}},
                      {"300 images, 150 over earlier ones", 300, 150,
                       {{1, 152, 301, 451, 452, 453, 602}, {1, 302, 753, 754, 1204}}}};
  for (const int version : {2, 3})
    for (const Row& row : rows) {
      for (const bool unnamed : {true, false}) {
        // (Version 3's new files are told by their second names, however
        // they were named: its unnamed ones alone.)
        if (version == 3 && !unnamed) continue;
        zoltest::OlderSet set;
        set.folder = f;
        set.document = "out.svg";
        set.new_document = "new document";
        set.unnamed = unnamed;
        for (int k = 1; k <= row.images; ++k)
          set.images.emplace_back("out_" + std::to_string(k) + ".png", "new image " + std::to_string(k));
        std::string placed = "out.svg=new document\n";
        const auto lay_out_earlier = [&] {
          for (const std::string& name : zoltest::names_in(f))
            if (name.rfind("out", 0) == 0) fs::remove(f + "/" + name);
          zoltest::write_file(out, "earlier document");
          for (int k = 1; k <= row.earlier; ++k)
            zoltest::write_file(f + "/out_" + std::to_string(k) + ".png", "earlier image " + std::to_string(k));
        };
        lay_out_earlier();
        const std::string before = listing(f);
        std::map<std::string, std::string> images(set.images.begin(), set.images.end());
        for (const auto& [name, bytes] : images) placed += name + "=" + bytes + "\n";
        const int total = zoltest::older_placing_steps(version, set);
        // After the commit (the document's rename), the kept names go one
        // by one.
        const int commit = zoltest::older_commit_step(version, set);
        std::vector<int> steps = row.steps[version - 2];
        if (steps.empty())
          for (int k = 1; k < total; ++k) steps.push_back(k);
        for (const int step : steps) {
          SCOPED_TRACE("version " + std::to_string(version) + ", " + row.what + (unnamed ? ", unnamed" : ", named") +
                       ", stopped after step " + std::to_string(step));
          lay_out_earlier();
          zoltest::leave_older_placing(version, set, step);
          ASSERT_TRUE(fs::exists(out + ".zoljournal"));
          const zoltest::ProgramRun run = run_svgplay({"fails.play", "-o", "out.svg"}, f);
          EXPECT_EQ(run.status, 1) << run.err;
          EXPECT_EQ(listing(f), step >= commit ? placed : before) << run.err;
          const std::string said = "svgplay: a run writing " + out + " (of an earlier build: its journal is of "
                                   "version " + std::to_string(version) + ") was stopped ";
          // Something was put back once an image took its place; kept files
          // removed once the set was committed, until they went.
          // (Version 3 removes each entry's kept name, then its second name.)
          const int placing = version == 3 ? 3 : 2;  // the steps of an image over an earlier one
          const int kept_gone = commit + (version == 3 ? 2 * row.earlier - 1 : row.earlier);
          const bool put_back = step > placing && step < commit, completed = step >= commit && step < kept_gone;
          EXPECT_EQ(run.err.find(said + (step >= commit ? "once its document had taken its place: its set is completed"
                                                        : "while it placed its files: its set is put back")) !=
                        std::string::npos,
                    put_back || completed)
              << run.err;
          EXPECT_EQ(run.err.find("cannot settle"), std::string::npos) << run.err;
          // The run goes on.
          const zoltest::ProgramRun next = run_svgplay({"x.play", "-o", "out.svg"}, f);
          EXPECT_EQ(next.status, 0) << next.err;
          EXPECT_SVG_SOUND(zoltest::read_file(out));
          for (const std::string& name : zoltest::names_in(f))
            EXPECT_EQ(name.find(".zol"), std::string::npos) << name;
        }
      }
    }
}

// A set of three images placed over an earlier set of two, by a run of
// each build: of version 2 and 3 (their journals as the earlier builds
// wrote them), stopped after each change of a name in its placing, and of
// this build (svgplay's own run, killed at each step its placing
// observes), each before or after its document's rename; its folder then
// left in place, copied with `cp -a`, copied with `cp -r` (the original
// gone), or moved (renamed on its file system). The next holder of the
// lock settles it, or refuses it with a way out that, run as printed (by
// sh or bash), leaves the earlier set whole before the commit (a new image
// where nothing stood, which a copy cannot tell, may stay) and the new set
// whole after it: nothing else of the placing left, no kept or second
// name, no part, journal, lock or script.
TEST(SvgplayDelivery, EveryBuildsStoppedSetIsSettledOrItsWayOutMakesItWhole) {
  const zoltest::TempFolder temp("svgplay-table");
  const std::string f = temp.path();
  enum Method { kInPlace, kCopied, kCopiedFileByFile, kMoved };
  const char* const methods[] = {"in place", "copied (cp -a)", "copied (cp -r)", "moved"};
  // What stands in a folder, every name with its bytes, but the scripts and
  // the picture of a run of this build's.
  const auto all_of = [](const std::string& folder) {
    std::string text;
    for (const std::string& name : zoltest::names_in(folder))
      if (name != "pic.png" && name.find(".play") == std::string::npos)
        text += name + "=" + zoltest::read_file(folder + "/" + name) + "\n";
    return text;
  };
  // This build's sets: its earlier set of two images, and what its placing
  // of three leaves whole.
  const std::string reference = f + "/reference";
  const auto lay_out_svgplay = [&](const std::string& folder, int images, unsigned char shade) {
    write_picture(folder + "/pic.png", shade);
    zoltest::write_file(folder + "/set.play", with_images(images == 2 ? "earlier" : "new", images));
    ASSERT_EQ(run_svgplay({"set.play", "-o", "out.svg"}, folder).status, 0);
    EXPECT_SVG_SOUND(zoltest::read_file(folder + "/out.svg"));
  };
  fs::create_directories(reference + "/earlier");
  fs::create_directories(reference + "/new");
  lay_out_svgplay(reference + "/earlier", 2, 0x10);
  lay_out_svgplay(reference + "/new", 2, 0x10);
  lay_out_svgplay(reference + "/new", 3, 0x20);
  const std::string own_earlier = all_of(reference + "/earlier"), own_new = all_of(reference + "/new");
  int shells = 0;
  for (const int build : {2, 3, 4}) {
    zoltest::OlderSet older{"", "out.svg", "new document",
                            {{"out_1.png", "new image 1"}, {"out_2.png", "new image 2"}, {"out_3.png", "new image 3"}},
                            true};
    std::string earlier = "out.svg=earlier document\nout_1.png=earlier image 1\nout_2.png=earlier image 2\n";
    std::string placed = "out.svg=new document\nout_1.png=new image 1\nout_2.png=new image 2\nout_3.png=new image 3\n";
    std::string third = "out_3.png=new image 3\n";
    // A run of this build: its observed steps are the journal, each image,
    // the document, and the kept copies' removal (after the commit).
    int steps = 6, commit = 6;
    if (build < 4) {
      fs::create_directories(f + "/count");
      older.folder = f + "/count";
      zoltest::write_file(older.folder + "/out_1.png", "");
      zoltest::write_file(older.folder + "/out_2.png", "");
      steps = zoltest::older_placing_steps(build, older);
      commit = zoltest::older_commit_step(build, older);
    } else {
      earlier = own_earlier;
      placed = own_new;
      third = "out_3.png=" + zoltest::read_file(reference + "/new/out_3.png") + "\n";
    }
    for (int step = 1; step < steps; ++step)
      for (const Method method : {kInPlace, kCopied, kCopiedFileByFile, kMoved}) {
        SCOPED_TRACE((build < 4 ? "version " + std::to_string(build) : std::string("this build")) + ", stopped at step " +
                     std::to_string(step) + ", " + methods[method]);
        const std::string base = f + "/" + std::to_string(build) + "-" + std::to_string(step) + "-" +
                                 std::to_string(method);
        const std::string folder = base + "/set";
        fs::create_directories(folder);
        if (build < 4) {
          zoltest::write_file(folder + "/out.svg", "earlier document");
          zoltest::write_file(folder + "/out_1.png", "earlier image 1");
          zoltest::write_file(folder + "/out_2.png", "earlier image 2");
          older.folder = folder;
          zoltest::leave_older_placing(build, older, step);
        } else {
          lay_out_svgplay(folder, 2, 0x10);
          write_picture(folder + "/pic.png", 0x20);
          zoltest::write_file(folder + "/set.play", with_images("new", 3));
          const int killed = in_child([&] {
            int observed = 0;
            zolhost::set_placing_observer([&](zolhost::PlacingStep, const std::string&) {
              if (++observed == step) ::raise(SIGKILL);
            });
            return play_here(folder + "/set.play", folder + "/out.svg", base + "/run.out", base + "/run.err");
          });
          ASSERT_EQ(killed, 128 + SIGKILL);
        }
        std::string there = folder;
        if (method == kMoved) {
          there = base + "/moved";
          fs::rename(folder, there);
        } else if (method != kInPlace) {
          there = base + "/copy";
          ASSERT_EQ(zoltest::run_program("cp", {method == kCopied ? "-a" : "-r", folder, there}).status, 0);
          fs::remove_all(folder);
        }
        const std::string said = base + "/said";
        const int settled = in_child([&] {
          std::vector<zolhost::DeliveryNote> notes;
          const bool ok = zolhost::recover_destination(there + "/out.svg", &notes);
          std::string text;
          for (const zolhost::DeliveryNote& n : notes) text += std::string("cannot ") + n.what + " " + n.path + ": " + n.reason + "\n";
          zoltest::write_file(said, text);
          return ok && notes.empty() ? 0 : 1;
        });
        const bool committed = step >= commit;
        if (settled != 0) {
          // In place and moved, a journal of this build's is never refused.
          EXPECT_TRUE(build < 4 || method == kCopied || method == kCopiedFileByFile) << zoltest::read_file(said);
          const std::vector<std::string> ways = zoltest::offered_ways_out(zoltest::read_file(said));
          ASSERT_FALSE(ways.empty()) << zoltest::read_file(said);
          // Two ways where whether the commit came cannot be told: the user
          // who knows which document stands takes one.
          const std::string way = ways.size() == 2 ? ways[committed ? 0 : 1] : ways[0];
          const char* shell = ++shells % 2 == 0 ? "sh" : "bash";
          const zoltest::ProgramRun by_hand = zoltest::run_program(shell, {"-c", way});
          EXPECT_EQ(by_hand.status, 0) << shell << ": " << way << "\n" << by_hand.err;
        }
        const std::string now = all_of(there);
        if (committed) {
          EXPECT_EQ(now, placed) << zoltest::read_file(said);
        } else {
          // A new image where nothing stood stays in a copy, which cannot
          // tell it from one written since.
          const bool copy = method == kCopied || method == kCopiedFileByFile;
          EXPECT_TRUE(now == earlier || (copy && settled != 0 && now == earlier + third))
              << now << "\n" << zoltest::read_file(said);
        }
        for (const std::string& name : zoltest::names_in(there)) EXPECT_EQ(name.find(".zol"), std::string::npos) << name;
        fs::remove_all(base);
      }
  }
}

// The name of image `k` of the document `output`.
std::string image_of(const std::string& output, int k) { return zolhost::driver_image_name(output, k); }

// A run of this build (its journal of version 3) killed once it placed two
// of its three images over earlier ones: the earlier set in `folder`, of
// `earlier_shade`, the killed run's of `new_shade`, written as `output`.
// *earlier: the earlier set, each name with its bytes.
void kill_after_two_images(const std::string& folder, const std::string& output, unsigned char earlier_shade,
                           unsigned char new_shade, std::map<std::string, std::string>* earlier) {
  write_picture(folder + "/pic.png", earlier_shade);
  zoltest::write_file(folder + "/three.play", with_images("earlier", 3));
  ASSERT_EQ(run_svgplay({"three.play", "-o", output}, folder).status, 0);
  EXPECT_SVG_SOUND(zoltest::read_file(folder + "/" + output));
  for (const std::string& name : {output, image_of(output, 1), image_of(output, 2), image_of(output, 3)})
    (*earlier)[name] = zoltest::read_file(folder + "/" + name);
  write_picture(folder + "/pic.png", new_shade);
  zoltest::write_file(folder + "/three.play", with_images("killed", 3));
  const int killed = in_child([&] {
    int placing = 0;
    zolhost::set_placing_observer([&](zolhost::PlacingStep step, const std::string&) {
      if (step == zolhost::PlacingStep::kPlace && ++placing == 3) ::raise(SIGKILL);
    });
    return play_here(folder + "/three.play", folder + "/" + output, folder + "/killed.out", folder + "/killed.err");
  });
  ASSERT_EQ(killed, 128 + SIGKILL);
  fs::remove(folder + "/killed.out");
  fs::remove(folder + "/killed.err");
}

// Journals refused in each state a refusal can be in, each with a way out
// that POSIX sh (dash) and bash run as printed: a kept name that is a hard
// link of the file at its name (an earlier build stopped inside its
// placing, its folder then copied with `cp -a`, where its kept names no
// longer hold; the copy of its earlier document given the inode number its
// unnamed new document had, which tells no commit), the user's own file at
// an image name (it stays, and the earlier file kept for it goes: no kept
// name outlives the journal), a journal copied with its kept files into
// another folder that has its own set (its seal does not hold there:
// nothing of that set touched, and the copied kept files go), names with a
// line end, an escape and a Latin-1 byte (a script the message names, the
// message itself showing no such byte; where a link was planted at the
// script's name, never followed: one command, each word a printf of its
// bytes), 3,000 kept files of a journal of the first format (a script), an
// entry no run writes, an image link the user moved since, and a new file
// where nothing stood reached through a link the user moved since (a file
// the refusal calls foreign, which the way out never names). Run once,
// the way out leaves the set whole (the earlier one, or what the user put
// there), removes the journal last, and touches no other file; the same
// run then goes on.
TEST(SvgplayDelivery, ARefusedJournalsWayOutWorksUnderShInEveryState) {
  const zoltest::TempFolder temp("svgplay-way-out");
  const std::string f = temp.path();
  const std::string work = f + "/work", elsewhere = f + "/elsewhere";
  enum Kind {
    kHardLinkCopied,
    kUsersOwnFile,
    kCopiedJournal,
    kOddName,
    kScriptNameTaken,
    kThousands,
    kForeignEntry,
    kLinkMoved,
    kForeignNewFile,
  };
  struct Row {
    const char* what;
    Kind kind;
    std::string output;
    std::string refused;  // how its refusal begins
    bool script;          // whether the way out is a script
  };
  const Row rows[] = {
      {"a kept name a hard link of its image", kHardLinkCopied, "out.svg",
       "its entry 1 keeps its earlier file under out_1.png.zolkept-", false},
      {"the user's own file at an image name", kUsersOwnFile, "out.svg",
       "its entry 2 cannot be put back: " + work + "/out_2.png: another file stands there now", false},
      {"a journal copied with its kept files", kCopiedJournal, "out.svg", "its seal does not hold for the file it is",
       false},
      {"a name with a line end", kOddName, "a\nb.svg", "its entry 2 cannot be put back: ", true},
      {"a name with an escape", kOddName, "x\x1b[31m.svg", "its entry 2 cannot be put back: ", true},
      {"a name with a Latin-1 byte", kOddName, "caf\xe9.svg", "its entry 2 cannot be put back: ", true},
      {"a link planted at its script's name", kScriptNameTaken, "x\x1b[31m.svg", "its entry 2 cannot be put back: ",
       false},
      {"3,000 kept files", kThousands, "out.svg", "it is a journal of the first format (version 1)", true},
      {"an entry no run writes", kForeignEntry, "out.svg", "its entry 3 names notes.txt, which is no image name", false},
      {"an image link moved since", kLinkMoved, "out.svg",
       "its entry 2 names " + f + "/other/image.png, where " + work + "/out_2.png does not lead (any longer)",
       false},
      {"a new file through a link moved since", kForeignNewFile, "out.svg",
       "its entry 2 names " + f + "/other/image.png, where " + work + "/out_2.png does not lead (any longer)",
       false},
  };
  for (const Row& row : rows)
    for (const char* shell : {"sh", "bash"}) {
      // The large set once: its script is the same under either shell.
      if (row.kind == kThousands && std::string(shell) == "bash") continue;
      SCOPED_TRACE(std::string(row.what) + ", under " + shell);
      fs::remove_all(f + "/x");
      fs::remove_all(work);
      fs::remove_all(elsewhere);
      fs::remove_all(f + "/other");
      fs::create_directories(work);
      fs::create_directories(elsewhere);
      const std::string out = work + "/" + row.output, journal = zolhost::journal_path(out);
      // What the way out leaves, but the bystanders.
      std::map<std::string, std::string> expected;
      std::string other_expected;  // of ../other
      switch (row.kind) {
        case kHardLinkCopied: {
          // Stopped after the earlier out_2.png was linked to its kept name,
          // before its new file took its place.
          const std::string old = f + "/x";
          fs::create_directories(old);
          zoltest::write_file(old + "/out.svg", "earlier document");
          zoltest::write_file(old + "/out_1.png", "earlier image 1");
          zoltest::write_file(old + "/out_2.png", "earlier image 2");
          zoltest::OlderSet set{old, "out.svg", "new document",
                                {{"out_1.png", "new image 1"}, {"out_2.png", "new image 2"}, {"out_3.png", "new image 3"}},
                                true};
          zoltest::leave_older_placing(2, set, 4);
          fs::remove_all(work);
          ASSERT_EQ(zoltest::run_program("cp", {"-a", old, work}).status, 0);
          // The killed run's new document was unnamed: its inode number free,
          // the file system gave it to the copy of the earlier document, as it
          // may (its identity, recorded, is the last two fields of the
          // journal).
          std::string text = zoltest::read_file(work + "/out.svg.zoljournal");
          const size_t inode_at = text.rfind('\0', text.size() - 2) + 1;
          const size_t device_at = text.rfind('\0', inode_at - 2) + 1;
          const std::vector<std::string> id = identity_of(work + "/out.svg");
          text = text.substr(0, device_at) + id[0] + '\0' + id[1] + '\0';
          zoltest::write_file(work + "/out.svg.zoljournal", text);
          expected = {{"out.svg", "earlier document"}, {"out_1.png", "earlier image 1"}, {"out_2.png", "earlier image 2"}};
          break;
        }
        case kUsersOwnFile:
        case kOddName:
        case kScriptNameTaken: {
          kill_after_two_images(work, row.output, 0x10, 0x20, &expected);
          // The user's file (a file of its own) stays, and the earlier image
          // 2, kept for it, goes.
          fs::remove(work + "/" + image_of(row.output, 2));
          zoltest::write_file(work + "/" + image_of(row.output, 2), "the user's own");
          expected[image_of(row.output, 2)] = "the user's own";
          // A link at the name of the script: never written through; the way
          // out is then one command, its words printed for a shell to read.
          if (row.kind == kScriptNameTaken)
            fs::create_symlink(elsewhere + "/keep.txt", zolhost::suffixed_path(out, ".zolsettle.sh"));
          break;
        }
        case kCopiedJournal: {
          // Another folder's run killed there; its journal and kept and
          // second names copied here, where a set of its own stands.
          const std::string other_folder = f + "/x";
          fs::create_directories(other_folder);
          std::map<std::string, std::string> theirs;
          kill_after_two_images(other_folder, "out.svg", 0x10, 0x20, &theirs);
          write_picture(work + "/pic.png", 0x30);
          zoltest::write_file(work + "/three.play", with_images("this folder's own", 3));
          ASSERT_EQ(run_svgplay({"three.play", "-o", "out.svg"}, work).status, 0);
          EXPECT_SVG_SOUND(zoltest::read_file(work + "/out.svg"));
          for (const std::string& name : zoltest::names_in(other_folder))
            if (name.find(".zol") != std::string::npos) fs::copy(other_folder + "/" + name, work + "/" + name);
          for (const char* name : {"out.svg", "out_1.png", "out_2.png", "out_3.png"})
            expected[name] = zoltest::read_file(work + "/" + name);
          break;
        }
        case kThousands: {
          zoltest::OlderSet set{work, "out.svg", "new document", {}, true};
          zoltest::write_file(work + "/out.svg", "earlier document");
          expected["out.svg"] = "earlier document";
          for (int k = 1; k <= 3000; ++k) {
            const std::string name = "out_" + std::to_string(k) + ".png";
            zoltest::write_file(work + "/" + name, "earlier image " + std::to_string(k));
            expected[name] = "earlier image " + std::to_string(k);
            set.images.emplace_back(name, "new image " + std::to_string(k));
          }
          // Stopped once image 1,501's earlier file was linked to its kept
          // name.
          zoltest::leave_older_placing(1, set, 1 + 2 * 1500 + 1);
          break;
        }
        case kForeignEntry:
        case kLinkMoved:
        case kForeignNewFile: {
          // A journal of this build's, planted (sealed as a run seals one):
          // two images placed (the second where a link of the user's led),
          // over earlier ones or, the new file through a link, where
          // nothing stood, each new file one with its second name.
          const bool linked = row.kind != kForeignEntry, kept_second = row.kind != kForeignNewFile;
          const std::string other = f + "/other";
          fs::create_directories(other);
          if (linked) fs::create_symlink("../other/image.png", work + "/out_2.png");
          zoltest::write_file(out, "earlier document");
          // The earlier and the new files made before the journal, as a
          // run's are, then given the names its birth keys.
          for (const int k : {1, 2}) {
            const std::string at = (k == 2 && linked ? other + "/image.png" : work + "/out_" + std::to_string(k) + ".png");
            zoltest::write_file(at + ".earlier", "earlier " + fs::path(at).filename().string());
            zoltest::write_file(at + ".new", "new " + fs::path(at).filename().string());
          }
          const SealedPlant plant(journal);
          std::vector<std::vector<std::string>> entries;
          for (const int k : {1, 2}) {
            const bool there = k == 2 && linked;
            const std::string folder = there ? other : work;
            const std::string leaf = there ? "image.png" : "out_" + std::to_string(k) + ".png";
            const bool keeps = k == 1 || kept_second;
            const std::string kept = keeps ? plant.kept_name(leaf) : "", second = plant.second_name(leaf);
            if (keeps)
              fs::rename(folder + "/" + leaf + ".earlier", folder + "/" + kept);
            else
              fs::remove(folder + "/" + leaf + ".earlier");
            fs::rename(folder + "/" + leaf + ".new", folder + "/" + leaf);
            fs::create_hard_link(folder + "/" + leaf, folder + "/" + second);
            const std::vector<std::string> id = identity_of(folder + "/" + leaf);
            entries.push_back({"F", there ? "../other" : "", leaf, "out_" + std::to_string(k) + ".png", kept, second,
                               id[0], id[1]});
            if (there) other_expected = "image.png=new image.png\n" + (keeps ? kept + "\n" : "") + second + "\n";
          }
          if (!linked) entries.push_back({"F", "", "notes.txt", "notes.txt", "", "", "0", "0"});
          entries.push_back({"D", "", "out.svg", "out.svg", "", plant.second_name("out.svg"), "0", "0"});
          plant.write('P', "out.svg", entries);
          expected = {{"out.svg", "earlier document"}, {"out_1.png", "earlier out_1.png"}};
          if (linked) {
            // The user points the link elsewhere since: what it led to is no
            // longer the set's, and stays as it is, with its kept and second
            // names.
            fs::remove(work + "/out_2.png");
            fs::create_symlink("../other/else.png", work + "/out_2.png");
          } else {
            expected["out_2.png"] = "earlier out_2.png";
          }
          break;
        }
      }
      // Bystanders: a file beside the set, and one elsewhere.
      zoltest::write_file(work + "/notes.txt", "the user's notes");
      zoltest::write_file(elsewhere + "/keep.txt", "kept elsewhere");
      const std::string notes = state_of(work + "/notes.txt"), kept_elsewhere = state_of(elsewhere + "/keep.txt");
      const std::string before = listing(work);
      write_picture(work + "/pic.png", 0x40);
      zoltest::write_file(work + "/x.play", with_images("again", 2));

      const zoltest::ProgramRun run = run_svgplay({"x.play", "-o", row.output}, work);
      EXPECT_EQ(run.status, 1) << run.err;
      EXPECT_NE(run.err.find("host: cannot settle " + zolhost::printable_text(journal) + ": " + row.refused),
                std::string::npos)
          << run.err;
      EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << "a raw escape said";
      EXPECT_EQ(listing(work), before) << "a refusal touches nothing";
      const std::string way = zoltest::offered_way_out(run.err);
      ASSERT_FALSE(way.empty()) << run.err;
      EXPECT_EQ(way.rfind("sh ", 0) == 0, row.script) << way;
      EXPECT_EQ(way.find("$'"), std::string::npos) << way;
      // The way out never names what the refusal calls foreign.
      if (row.kind == kLinkMoved || row.kind == kForeignNewFile) {
        EXPECT_EQ(run.err.find(f + "/other/image.png, which it wrote"), std::string::npos) << run.err;
        EXPECT_EQ(way.find(f + "/other/"), std::string::npos) << way;
      }
      const zoltest::ProgramRun by_hand = zoltest::run_program(shell, {"-c", way});
      EXPECT_EQ(by_hand.status, 0) << way << "\n" << by_hand.err;

      // The set whole, the journal and the names of the placing gone, nothing
      // else touched.
      for (const auto& [name, bytes] : expected) EXPECT_EQ(zoltest::read_file(work + "/" + name), bytes) << name << "\n" << run.err;
      if (row.kind == kHardLinkCopied) {
        EXPECT_FALSE(fs::exists(work + "/out_3.png"));
      }
      EXPECT_FALSE(fs::exists(journal));
      if (row.kind != kScriptNameTaken) {
        EXPECT_FALSE(fs::exists(zolhost::suffixed_path(out, ".zolsettle.sh")));
      }
      for (const std::string& name : zoltest::names_in(work)) {
        EXPECT_EQ(name.find(".zolnew-"), std::string::npos) << name;
        EXPECT_EQ(name.find(".zolpart-"), std::string::npos) << name;
        EXPECT_EQ(name.find(".zolkept-"), std::string::npos) << name;
      }
      if (row.kind == kScriptNameTaken) {
        EXPECT_NE(run.err.find("(a script for it cannot be written at "), std::string::npos) << run.err;
        EXPECT_TRUE(fs::is_symlink(zolhost::suffixed_path(out, ".zolsettle.sh")));
      }
      if (row.kind == kUsersOwnFile) {
        EXPECT_NE(run.err.find(work + "/out_2.png holds another file now, which stays, and its earlier file, kept, goes"),
                  std::string::npos)
            << run.err;
      }
      if (row.kind == kOddName) {
        EXPECT_NE(by_hand.err.find("another file stands there, which stays; its earlier file, kept as "),
                  std::string::npos)
            << by_hand.err;
      }
      if (row.kind == kLinkMoved || row.kind == kForeignNewFile) {
        EXPECT_EQ(listing(f + "/other"), other_expected) << run.err;
      }
      EXPECT_EQ(state_of(work + "/notes.txt"), notes);
      EXPECT_EQ(state_of(elsewhere + "/keep.txt"), kept_elsewhere);

      // The same run goes on.
      const zoltest::ProgramRun next = run_svgplay({"x.play", "-o", row.output}, work);
      EXPECT_EQ(next.status, 0) << next.err;
      EXPECT_SVG_SOUND(zoltest::read_file(out));
    }
}

}  // namespace
