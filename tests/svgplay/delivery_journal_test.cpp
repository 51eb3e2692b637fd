// The journal a run keeps while it places a set, as the next run meets it:
// one killed inside the lock settled through another path than it wrote
// by, a settle that says what it put back and removed, and journals planted
// at the destination's journal name: left as they are when they name
// anything but the set, and never taking a file of the set that no run
// made for one to remove. Older journals and refused ones' way out by
// hand: delivery_way_out_test.cpp.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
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

namespace {

namespace fs = std::filesystem;
using namespace svgtest;
using zoltest::in_child;
using zoltest::wait_for;

// A journal of an older build's (version 2): its state, then for each
// entry its role, name, kept name and the earlier and new identities.
std::string older_journal_text(char state, const std::vector<std::vector<std::string>>& entries) {
  std::string text = std::string("zolhost journal 2\n") + state + "\n" + std::to_string(entries.size()) + "\n";
  for (const auto& entry : entries)
    for (const std::string& field : entry) text += field + '\0';
  return text;
}

// A journal planted at the destination's journal name (by a neighbour
// writing the folder as the same user, sealed as a run seals one) that
// names anything but the destination's own set (an absolute path, a "../"
// path, a file of another folder that no link of the set's names leads to,
// a kept name in another folder, another file of the document's folder),
// or that is no whole journal (a huge sparse file, a cut head), or whose
// seal does not hold (written as a run writes one, but not sealed for its
// file), is left as it is, touches nothing, and refuses the run before the
// replay, the journal named with what to do. One whose entry names an
// image of the set with the guessed identity of a file elsewhere is the
// set's own: it is settled and the file elsewhere is left.
TEST(SvgplayDelivery, APlantedJournalTouchesNothingOutsideTheSet) {
  const zoltest::TempFolder temp("svgplay-planted");
  const std::string f = temp.path();
  const std::string work = f + "/work", elsewhere = f + "/elsewhere";
  fs::create_directory(work);
  fs::create_directory(elsewhere);
  write_picture(work + "/pic.png", 0x50);
  zoltest::write_file(work + "/x.play", with_images("planted", 1));
  const std::string out = work + "/out.svg", journal = out + ".zoljournal";
  const std::vector<std::string> victims = {elsewhere + "/victim_abs.txt", elsewhere + "/victim_rel.txt",
                                            elsewhere + "/victim_over.txt", work + "/notes.txt"};
  enum Kind { kEntries, kUnsealed, kHuge, kCutHead };
  struct Row {
    const char* what;
    Kind kind;
    std::vector<std::string> entry;  // role, folder, name, name written, kept, second name (an identity follows)
    bool settled;
    std::string said;  // how the refusal begins
  };
  // "SECOND": the second name of out_1.png the plant's seal checks.
  const Row rows[] = {
      {"an absolute path", kEntries, {"F", "", victims[0], "out_1.png", "", ""}, false,
       "its entry 1 names " + victims[0] + ", which is no name of a file"},
      {"a ../ path", kEntries, {"F", "", "../elsewhere/victim_rel.txt", "out_1.png", "", ""}, false,
       "its entry 1 names ../elsewhere/victim_rel.txt, which is no name of a file"},
      {"a file of another folder", kEntries, {"F", "../elsewhere", "victim_over.txt", "out_1.png", "", ""}, false,
       "its entry 1 names " + elsewhere + "/victim_over.txt, where " + work + "/out_1.png does not lead (any longer)"},
      {"a kept name in another folder", kEntries, {"F", "", "out_1.png", "out_1.png", "../elsewhere/victim_over.txt", ""},
       false, "its entry 1 keeps its earlier file under ../elsewhere/victim_over.txt, which is no kept name of out_1.png"},
      {"another file of the folder", kEntries, {"D", "", "notes.txt", "out.svg", "", ""}, false,
       "its entry 1 names notes.txt as the document, not out.svg"},
      {"a guessed identity", kEntries, {"F", "", "out_1.png", "out_1.png", "", "SECOND"}, true, ""},
      {"a seal that does not hold", kUnsealed, {"F", "", "out_1.png", "out_1.png", "", ""}, false,
       "its seal does not hold for the file it is"},
      {"a huge sparse file", kHuge, {}, false, "it has 68719476736 bytes, more than a journal of a set can"},
      {"a cut head", kCutHead, {}, false, "its head is cut"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    for (const std::string& victim : victims) zoltest::write_file(victim, "the runner's " + victim);
    zoltest::write_file(out, "earlier document");
    zoltest::write_file(work + "/out_1.png", "earlier image");
    std::vector<std::string> before;
    for (const std::string& victim : victims) before.push_back(state_of(victim));
    if (row.kind == kEntries || row.kind == kUnsealed) {
      std::vector<std::string> entry = row.entry;
      // The identity: of the victim elsewhere as the new file, so that an
      // entry acting on its name would remove it.
      const std::vector<std::string> victim = identity_of(victims[row.entry[0] == "D" ? 3 : 2]);
      entry.insert(entry.end(), victim.begin(), victim.end());
      if (row.kind == kUnsealed) {
        zoltest::write_file(journal, planted_journal('P', "out.svg", {entry}, 4));
      } else {
        const SealedPlant plant(journal);
        if (entry[5] == "SECOND") entry[5] = plant.second_name("out_1.png");
        plant.write('P', "out.svg", {entry});
      }
    } else if (row.kind == kHuge) {
      zoltest::write_file(journal, planted_journal('P', "out.svg", {}));
      ASSERT_EQ(::truncate(journal.c_str(), off_t{1} << 36), 0);
    } else {
      zoltest::write_file(journal, "zolhost journal 4\nP\n");
    }
    const std::string journal_before = row.kind == kHuge ? "" : zoltest::read_file(journal);
    const zoltest::ProgramRun run = svgtest::run_svgplay({"x.play", "-o", "out.svg", "--trace"}, work);
    for (size_t k = 0; k < victims.size(); ++k) EXPECT_EQ(state_of(victims[k]), before[k]) << victims[k];
    if (row.settled) {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_SVG_SOUND(zoltest::read_file(out));
      EXPECT_FALSE(fs::exists(journal));
      continue;
    }
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("host: cannot settle " + journal + ": " + row.said), std::string::npos) << run.err;
    // Its way out removes the journal alone (and, unsealed, says it leaves
    // the file at the image name it claims).
    EXPECT_NE(run.err.find("; only a journal of this destination's own files, whose set can be put back whole, is "
                           "acted on, and it is left as it is: it keeps no earlier file" +
                           std::string(row.kind == kUnsealed ? "; " + work + "/out_1.png, which it names, cannot be "
                                                                             "told from a file written since, and stays"
                                                             : "") +
                           ": remove it (rm -f -- '" + journal + "'), or write elsewhere\n"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(holds_line(run.err, "svgplay: cannot write the document to " + out +
                                         ": its destination cannot be held (said above)"))
        << run.err;
    EXPECT_EQ(run.err.find(" -> "), std::string::npos) << "a call replayed:\n" << run.err;
    EXPECT_EQ(zoltest::read_file(out), "earlier document");
    EXPECT_EQ(zoltest::read_file(work + "/out_1.png"), "earlier image");
    if (row.kind == kHuge) {
      EXPECT_EQ(fs::file_size(journal), uintmax_t{1} << 36);
    } else {
      EXPECT_EQ(zoltest::read_file(journal), journal_before);
    }
    EXPECT_EQ(leftovers(work, {"pic.png", "x.play", "out.svg", "out_1.png", "notes.txt", "out.svg.zoljournal"}).files,
              0);
    fs::remove(journal);
  }
}

// A run killed inside the destination's lock (after two of its three
// images took their places) that reached the folder through one path, and
// the next run through another: the killed run wrote through a bind mount
// of the folder in a mount namespace of its own (the volume of another
// container), or through a folder link that is gone by the next run. The
// next run rolls the set back byte for byte and leaves no kept copy; a
// whole run after it leaves nothing but its own set.
TEST(SvgplayDelivery, AKilledRunIsSettledByANextRunThroughAnotherPath) {
  enum Way { kBindMount, kLinkRemoved };
  for (const Way way : {kBindMount, kLinkRemoved}) {
    SCOPED_TRACE(way == kBindMount ? "a bind mount" : "a folder link removed");
    const zoltest::TempFolder temp("svgplay-other-path");
    const std::string f = temp.path();
    const std::string real = f + "/real", mounted = f + "/mounted", tmp = f + "/tmp";
    for (const std::string& folder : {real, mounted, tmp}) fs::create_directory(folder);
    write_picture(f + "/pic.png", 0x30);
    zoltest::write_file(f + "/x.play", with_images("new", 3));
    zoltest::write_file(real + "/out.svg", "earlier document");
    for (int k = 1; k <= 3; ++k) zoltest::write_file(real + "/out_" + std::to_string(k) + ".png", std::string("earlier ") + std::to_string(k));
    const std::vector<std::string> earlier = {"out.svg", "out_1.png", "out_2.png", "out_3.png"};
    const std::string through = way == kBindMount ? mounted : f + "/link";
    if (way == kLinkRemoved) fs::create_directory_symlink("real", through);
    const int killed = in_child([&] {
      if (way == kBindMount &&
          (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
           ::mount(real.c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr) != 0))
        return 77;
      ::setenv("TMPDIR", tmp.c_str(), 1);
      int placed = 0;
      zolhost::set_placing_observer([&](zolhost::PlacingStep step, const std::string&) {
        if (step == zolhost::PlacingStep::kPlace && ++placed == 3) ::raise(SIGKILL);
      });
      return play_here(f + "/x.play", through + "/out.svg", f + "/run.out", f + "/run.err");
    });
    if (killed == 77) GTEST_SKIP() << "a mount namespace cannot be made here";
    ASSERT_EQ(killed, 128 + SIGKILL) << zoltest::read_file(f + "/run.err");
    EXPECT_EQ(zoltest::read_file(real + "/out_1.png").substr(1, 3), "PNG");  // placed before the kill
    EXPECT_EQ(zoltest::names_in(mounted), std::vector<std::string>{});
    if (way == kLinkRemoved) fs::remove(through);
    // The next run, through the folder's own path, settles first.
    EXPECT_EQ(in_child([&] {
                std::vector<zolhost::DeliveryNote> notes;
                return zolhost::recover_destination(real + "/out.svg", &notes) && notes.empty() ? 0 : 1;
              }),
              0);
    EXPECT_EQ(zoltest::read_file(real + "/out.svg"), "earlier document");
    for (int k = 1; k <= 3; ++k)
      EXPECT_EQ(zoltest::read_file(real + "/out_" + std::to_string(k) + ".png"), std::string("earlier ") + std::to_string(k));
    EXPECT_EQ(zoltest::names_in(real), earlier);
    // A whole run then leaves nothing but its set.
    EXPECT_EQ(wait_for(start_svgplay(f, tmp, {"x.play", "-o", real + "/out.svg"}, "run.out", "run.err")), 0)
        << zoltest::read_file(f + "/run.err");
    EXPECT_SVG_SOUND(zoltest::read_file(real + "/out.svg"));
    EXPECT_EQ(zoltest::names_in(real), earlier);
    EXPECT_EQ(leftovers(tmp).files, 0);
  }
}

// A journal planted at the destination's journal name by a process of the
// runner's own user, naming the earlier set's document and six images as
// its new files (by the identities they have now), in each format a build
// wrote: of version 2, of version 3, and of this build's (sealed as its
// run seals one): its images claimed as placed, the set claimed as
// committed, the document claimed as placed, second names linked to the
// images before the journal was written (keyed as version 3 keys them; for
// this build's, by a key its seal does not give), or a kept name that
// holds other bytes, made after the journal. Then, after the journal, the
// images' metadata change: their mode, a new hard link of each elsewhere
// (as a backup makes), or (the slack) a lock file left from before while
// the journal is written right after the images changed. And a journal
// naming, through the user's own link at an image name, a file of another
// folder that changed after an old lock. No run made those files: the run
// removes and replaces none of them (it settles the journal without acting
// on them, at most saying it left them as they stand, or refuses it), and
// a run that then fails in its replay, or one with no image at all, leaves
// the earlier set and the file elsewhere as they were, byte for byte. (A
// plant that seals its journal, then links the files at the second names
// its birth keys, does what a run does, and is taken for one.)
TEST(SvgplayDelivery, APlantedJournalNamingTheEarlierSetRemovesNothing) {
  constexpr int kImages = 6;
  const zoltest::TempFolder temp("svgplay-planted-set");
  const std::string f = temp.path();
  write_picture(f + "/pic.png", 0x50);
  zoltest::write_file(f + "/x.play", with_images("earlier", kImages));
  zoltest::write_file(f + "/fails.play", kFailsAfterItsImage);
  zoltest::write_file(f + "/no-image.play", "open width=100 height=100\npage\ntext 10 10 \"no image\"\nend-page\nclose\n");
  const std::string out = f + "/out.svg", journal = out + ".zoljournal", lock = out + ".zollock";
  ASSERT_EQ(svgtest::run_svgplay({"x.play", "-o", "out.svg"}, f).status, 0);
  EXPECT_SVG_SOUND(zoltest::read_file(out));
  fs::create_directories(f + "/backup");
  std::vector<std::string> set = {out};
  for (int k = 1; k <= kImages; ++k) set.push_back(f + "/out_" + std::to_string(k) + ".png");
  std::vector<std::string> before;
  for (const std::string& file : set) before.push_back(state_of(file));
  struct stat folder {};
  ASSERT_EQ(::stat(f.c_str(), &folder), 0);
  // Past two ticks of the system's coarse clock, so that what is done next
  // changes files later than what was done before.
  const auto a_while = [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); };
  enum Claim { kPlaced, kCommitted, kDocumentClaimed, kLinkedSeconds, kForgedKept, kOutsideLink };
  enum After { kNothing, kMode, kHardLink, kSlack };
  const char* const claims[] = {"the images claimed as placed", "the set claimed as committed",
                                "the document claimed as placed", "second names linked before the journal",
                                "a kept name made after the journal", "the user's link into another folder"};
  const char* const afters[] = {"", ", then their mode changed", ", then a hard link of each made elsewhere",
                                ", a lock left and the journal written right after they changed"};
  for (const int version : {2, 3, 4})
    for (const Claim claim : {kPlaced, kCommitted, kDocumentClaimed, kLinkedSeconds, kForgedKept, kOutsideLink})
      for (const After after : {kNothing, kMode, kHardLink, kSlack}) {
        // Version 2 names files of the journal's folder alone, without
        // second names.
        if (version == 2 && (claim == kLinkedSeconds || claim == kOutsideLink)) continue;
        if (claim == kOutsideLink && after != kNothing) continue;
        SCOPED_TRACE("version " + std::to_string(version) + ": " + claims[claim] + afters[after]);
        std::vector<std::vector<std::string>> entries;
        std::vector<std::string> planted;  // the plant's own files, removed after the row
        std::vector<std::string> seconds;  // second names it linked
        std::string outside, outside_before;
        std::unique_ptr<SealedPlant> plant;
        if (version == 4) plant = std::make_unique<SealedPlant>(journal);
        const auto write_journal = [&] {
          if (version == 4)
            plant->write(claim == kCommitted ? 'C' : 'P', "out.svg", entries);
          else if (version == 3)
            zoltest::write_file(journal, planted_journal(claim == kCommitted ? 'C' : 'P', "out.svg", entries));
          else
            zoltest::write_file(journal, older_journal_text(claim == kCommitted ? 'C' : 'P', entries));
        };
        if (after == kSlack || claim == kOutsideLink) {
          zoltest::write_file(lock, "");
          a_while();
        }
        if (claim == kOutsideLink) {
          // The user's image link leads to a file elsewhere, which changed
          // after a lock file was left; the journal names that file.
          outside = f + "/outside/victim.txt";
          fs::create_directories(f + "/outside");
          zoltest::write_file(outside, "the runner's own");
          fs::rename(set[2], f + "/saved.png");
          fs::create_symlink("outside/victim.txt", set[2]);
          zoltest::write_file(outside, "the runner's own, changed");
          outside_before = state_of(outside);
          const std::vector<std::string> id = identity_of(outside);
          entries.push_back({"F", "outside", "victim.txt", "out_2.png", "", "", id[0], id[1]});
        } else {
          if (after == kSlack)
            for (size_t k = 1; k < set.size(); ++k)
              fs::permissions(set[k], fs::perms::owner_read | fs::perms::owner_write);
          for (int k = 1; k <= kImages; ++k) {
            const std::string name = "out_" + std::to_string(k) + ".png";
            const std::vector<std::string> id = identity_of(f + "/" + name);
            std::string second, kept;
            if (claim == kLinkedSeconds) {
              // A second link of the image, at a name of the set's (a settle
              // may drop it, as it drops any second name: the image stays).
              second = planted_second_name(name);
              fs::create_hard_link(f + "/" + name, f + "/" + second);
              seconds.push_back(f + "/" + second);
            }
            if (claim == kForgedKept && k == 1)
              kept = version == 4   ? plant->kept_name(name)
                     : version == 3 ? planted_kept_name(name)
                                    : zolhost::beside_name(name, ".zolkept-", folder);
            if (version == 2)
              entries.push_back({"F", name, kept, "0", "0", id[0], id[1]});
            else
              entries.push_back({"F", "", name, name, kept, second, id[0], id[1]});
          }
          const std::vector<std::string> id = identity_of(out);
          if (claim == kDocumentClaimed)
            entries.push_back(version == 2 ? std::vector<std::string>{"D", "out.svg", "", "0", "0", id[0], id[1]}
                                           : std::vector<std::string>{"D", "", "out.svg", "out.svg", "", "", id[0],
                                                                      id[1]});
          if (claim == kLinkedSeconds) a_while();
        }
        write_journal();
        if (after == kMode || after == kHardLink) a_while();
        for (size_t k = 1; k < set.size() && claim != kOutsideLink; ++k) {
          if (after == kMode) fs::permissions(set[k], fs::perms::owner_read | fs::perms::owner_write);
          if (after == kHardLink) {
            fs::create_hard_link(set[k], f + "/backup/" + fs::path(set[k]).filename().string());
            planted.push_back(f + "/backup/" + fs::path(set[k]).filename().string());
          }
        }
        if (claim == kForgedKept) {
          // Made after the journal, other bytes at a name the journal gives
          // the earlier out_1.png (version 2's, with their identity).
          const std::string kept = f + "/" + (version == 2 ? entries[0][2] : entries[0][4]);
          zoltest::write_file(kept, "other bytes");
          planted.push_back(kept);
          if (version == 2) {
            const std::vector<std::string> id = identity_of(kept);
            entries[0][3] = id[0];
            entries[0][4] = id[1];
            write_journal();
          }
        }
        std::vector<std::string> planted_before;
        for (const std::string& file : planted) planted_before.push_back(state_of(file));
        const zoltest::ProgramRun run =
            svgtest::run_svgplay({claim == kOutsideLink ? "no-image.play" : "fails.play", "-o", "out.svg"}, f);
        EXPECT_EQ(run.err.find("removed"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("back in place"), std::string::npos) << run.err;
        if (claim == kOutsideLink) {
          EXPECT_EQ(run.status, 0) << run.err;
          EXPECT_EQ(state_of(outside), outside_before);
          EXPECT_EQ(fs::read_symlink(set[2]), "outside/victim.txt");
          EXPECT_SVG_SOUND(zoltest::read_file(out));
          fs::remove(set[2]);
          fs::rename(f + "/saved.png", set[2]);
          fs::remove_all(f + "/outside");
          // The run wrote its document: the next rows name it.
          before[0] = state_of(out);
        } else {
          EXPECT_EQ(run.status, 1) << run.err;
        }
        for (size_t k = 0; k < set.size(); ++k) EXPECT_EQ(state_of(set[k]), before[k]) << set[k];
        for (size_t k = 0; k < planted.size(); ++k) EXPECT_EQ(state_of(planted[k]), planted_before[k]) << planted[k];
        // Settled without acting (the journal gone), or refused (it stays).
        EXPECT_EQ(fs::exists(journal), run.err.find("cannot settle") != std::string::npos) << run.err;
        for (const std::string& file : planted) fs::remove(file);
        for (const std::string& file : seconds) fs::remove(file);
        for (const std::string& path : {journal, lock, zolhost::suffixed_path(out, ".zolsettle.sh")}) fs::remove(path);
        EXPECT_EQ(leftovers(f, {"pic.png", "x.play", "fails.play", "no-image.play", "backup", "out.svg", "out_1.png",
                                "out_2.png", "out_3.png", "out_4.png", "out_5.png", "out_6.png"})
                      .files,
                  0);
      }
}

// A run killed after it placed three of its six images, its first set in
// the folder, the other three unnamed: the file system hands their numbers
// on to the next files made, here the user's own, made at the three names
// the run never reached (the journal's identities of them made theirs, as
// the file system may). The next run puts back what the killed run placed,
// for a journal of each build (version 2 and 3, as the earlier builds
// wrote them, and this build's), and the user's files stay, byte for byte:
// a file made after the journal is none its run wrote.
TEST(SvgplayDelivery, TheUsersFilesGivenAKilledRunsFreedNumbersStay) {
  constexpr int kImages = 6, kPlaced = 3;
  const zoltest::TempFolder temp("svgplay-freed-numbers");
  const std::string f = temp.path();
  write_picture(f + "/pic.png", 0x50);
  zoltest::write_file(f + "/six.play", with_images("killed", kImages));
  zoltest::write_file(f + "/fails.play", kFailsAfterItsImage);
  const std::string out = f + "/out.svg", journal = out + ".zoljournal";
  const auto image = [&](int k) { return f + "/out_" + std::to_string(k) + ".png"; };
  for (const int version : {2, 3, 4}) {
    SCOPED_TRACE("version " + std::to_string(version));
    for (const std::string& name : zoltest::names_in(f))
      if (name.rfind("out", 0) == 0) fs::remove(f + "/" + name);
    if (version == 4) {
      const int killed = in_child([&] {
        int placing = 0;
        zolhost::set_placing_observer([&](zolhost::PlacingStep step, const std::string&) {
          if (step == zolhost::PlacingStep::kPlace && ++placing == kPlaced + 1) ::raise(SIGKILL);
        });
        return play_here(f + "/six.play", out, f + "/killed.out", f + "/killed.err");
      });
      ASSERT_EQ(killed, 128 + SIGKILL);
    } else {
      zoltest::OlderSet set{f, "out.svg", "new document", {}, true};
      for (int k = 1; k <= kImages; ++k)
        set.images.emplace_back("out_" + std::to_string(k) + ".png", "new image " + std::to_string(k));
      // The journal, then for each image placed (version 3) a link and a
      // rename.
      zoltest::leave_older_placing(version, set, 1 + (version == 3 ? 2 : 1) * kPlaced);
    }
    ASSERT_TRUE(fs::exists(journal));
    std::vector<std::string> users;
    for (int k = kPlaced + 1; k <= kImages; ++k) {
      ASSERT_FALSE(fs::exists(image(k)));
      zoltest::write_file(image(k), "the user's own " + std::to_string(k));
      users.push_back(state_of(image(k)));
    }
    // The journal's identities of the images never placed: the user's
    // files'. Written in place (the journal's file is the one its run made).
    std::string text = zoltest::read_file(journal);
    for (int k = kPlaced + 1; k <= kImages; ++k) {
      const std::string leaf = "out_" + std::to_string(k) + ".png";
      size_t at = text.find(std::string(1, '\0') + leaf + '\0');
      ASSERT_NE(at, std::string::npos);
      // The entry's new device and inode end it, three fields after its
      // name (version 2: its kept name and earlier identity; else the name
      // written, its kept and its second names).
      at += leaf.size() + 2;
      for (int n = 0; n < 3; ++n) at = text.find('\0', at) + 1;
      const size_t end = text.find('\0', text.find('\0', at) + 1);
      const std::vector<std::string> id = identity_of(image(k));
      text = text.substr(0, at) + id[0] + '\0' + id[1] + text.substr(end);
    }
    zoltest::write_file(journal, text);
    const zoltest::ProgramRun run = svgtest::run_svgplay({"fails.play", "-o", "out.svg"}, f);
    EXPECT_EQ(run.status, 1) << run.err;
    std::vector<std::string> removed;
    for (int k = 1; k <= kPlaced; ++k) removed.push_back(image(k));
    EXPECT_NE(run.err.find("while it placed its files: its set is put back and " + removed[0] + ", " + removed[1] + " and " + removed[2] + ", which it wrote, removed\n"),
              std::string::npos)
        << run.err;
    for (int k = kPlaced + 1; k <= kImages; ++k) EXPECT_EQ(state_of(image(k)), users[k - kPlaced - 1]) << image(k);
    for (int k = 1; k <= kPlaced; ++k) EXPECT_FALSE(fs::exists(image(k))) << image(k);
    EXPECT_FALSE(fs::exists(journal));
  }
}

// A settle that puts back or removes files says so, naming them: a run
// killed before its commit has the earlier images put back and its own
// new image removed; one killed after it, the earlier images it kept
// removed.
TEST(SvgplayDelivery, ASettleSaysWhatItPutBackAndRemoved) {
  const zoltest::TempFolder temp("svgplay-settle-said");
  const std::string f = temp.path();
  write_picture(f + "/pic.png", 0x50);
  zoltest::write_file(f + "/two.play", with_images("earlier", 2));
  zoltest::write_file(f + "/three.play", with_images("new", 3));
  const std::string out = f + "/out.svg";
  const std::string images[] = {f + "/out_1.png", f + "/out_2.png", f + "/out_3.png"};
  for (const bool committed : {false, true}) {
    SCOPED_TRACE(committed ? "killed after the commit" : "killed before the commit");
    for (const std::string& image : images) fs::remove(image);
    ASSERT_EQ(svgtest::run_svgplay({"two.play", "-o", "out.svg"}, f).status, 0);
    const std::string earlier = zoltest::read_file(out);
    const int killed = in_child([&] {
      zolhost::set_placing_observer([&](zolhost::PlacingStep step, const std::string&) {
        if (step == (committed ? zolhost::PlacingStep::kSettle : zolhost::PlacingStep::kDocument)) ::raise(SIGKILL);
      });
      return play_here(f + "/three.play", out, f + "/run.out", f + "/run.err");
    });
    ASSERT_EQ(killed, 128 + SIGKILL);
    const zoltest::ProgramRun next = svgtest::run_svgplay({"two.play", "-o", "out.svg"}, f);
    EXPECT_EQ(next.status, 0) << next.err;
    const std::string run = "svgplay: a run writing " + out + " was stopped ";
    EXPECT_TRUE(holds_line(next.err, committed ? run + "once its document had taken its place: its set is completed, "
                                                       "and the earlier " + images[0] + " and " + images[1] +
                                                       ", kept while it was placed, are removed"
                                               : run + "while it placed its files: its set is put back, the earlier " +
                                                     images[0] + " and " + images[1] + " back in place, and " +
                                                     images[2] + ", which it wrote, removed"))
        << next.err;
    EXPECT_EQ(zoltest::read_file(out), earlier);
    // The new image of a set put back goes; of one completed, it stays.
    EXPECT_EQ(fs::exists(images[2]), committed);
  }
}

}  // namespace
