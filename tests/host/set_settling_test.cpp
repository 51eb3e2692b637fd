// A set killed at any step of its placing, settled by the next holder of
// its destination's lock byte for byte (the earlier set back before the
// commit, the new one whole after it): in place, after its folder was
// copied or mounted again, through names that are links, and apart from a
// destination whose long name agrees with its own at first.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "disk_fixture.h"
#include "host_disk_writes.h"
#include "host_set_delivery.h"
#include "older_journals.h"
#include "processes.h"
#include "set_delivery_parts.h"

namespace zoltest {
namespace {

namespace fs = std::filesystem;

// A set killed at each step of its placing (before its journal, before each
// image, before the document, before the kept copies go), with or without
// a document, its files unnamed or named, and the lock file the killed run
// held left or removed since: the next holder of the lock rolls back a set
// not committed (the earlier files back byte for byte, the new image gone)
// and completes one committed (the document in place, or the journal
// marked); once a process has written in the folder nothing else is left
// there.
TEST_F(SetDelivery, AKillAtAnyStepOfAPlacingIsSettledByTheNextHolder) {
  for (const bool with_document : {true, false}) for (const bool lock_removed : {false, true}) {
    for (const bool unnamed : {true, false}) {
      for (int kill_at = 1;; ++kill_at) {
        SCOPED_TRACE(std::string(with_document ? "with" : "without") + " a document, " +
                     (unnamed ? "unnamed" : "named") + " files, " + (lock_removed ? "its lock removed, " : "") +
                     "killed at step " + std::to_string(kill_at));
        const std::string folder = dir_ + "/" + std::to_string(with_document) + std::to_string(unnamed) +
                                   std::to_string(lock_removed) + "-" + std::to_string(kill_at);
        fs::create_directories(folder);
        const std::string doc = folder + "/doc.svg";
        write_file(doc, "earlier document");
        write_file(folder + "/doc_1.png", "earlier image 1");
        const int status = in_child([&] {
          int steps = 0;
          zolhost::set_placing_observer([&](zolhost::PlacingStep, const std::string&) {
            if (++steps == kill_at) ::raise(SIGKILL);
          });
          std::vector<zolhost::DiskWrite> files = {prepared(folder + "/doc_1.png", "new image 1", unnamed),
                                                   prepared(folder + "/doc_2.png", "new image 2", unnamed)};
          zolhost::DiskWrite document = prepared(doc, "new document", unnamed);
          std::vector<zolhost::DeliveryNote> notes;
          const int placed = zolhost::deliver_set(doc, &files, with_document ? &document : nullptr, &notes);
          if (!with_document) zolhost::abandon_disk_write(&document);
          return placed == 0 ? 0 : 1;
        });
        if (status == 0) {
          EXPECT_GT(kill_at, 4);  // every step was reached
          break;
        }
        ASSERT_EQ(status, 128 + SIGKILL);
        if (lock_removed) fs::remove(zolhost::lock_file_path(doc));
        // The next holder settles first, then writes in the folder (each in a
        // process of its own: a process reclaims a folder once).
        EXPECT_EQ(in_child([&] {
                    std::vector<zolhost::DeliveryNote> notes;
                    return zolhost::recover_destination(doc, &notes) && notes.empty() ? 0 : 1;
                  }),
                  0);
        EXPECT_EQ(in_child([&] {
                    zolhost::reclaim_folder(folder);
                    return 0;
                  }),
                  0);
        const bool committed = with_document ? read_file(doc) == "new document" : fs::exists(folder + "/doc_2.png");
        if (committed) {
          EXPECT_EQ(read_file(doc), with_document ? "new document" : "earlier document");
          EXPECT_EQ(read_file(folder + "/doc_1.png"), "new image 1");
          EXPECT_EQ(read_file(folder + "/doc_2.png"), "new image 2");
          EXPECT_EQ(names_in(folder), (std::vector<std::string>{"doc.svg", "doc_1.png", "doc_2.png"}));
        } else {
          EXPECT_EQ(read_file(doc), "earlier document");
          EXPECT_EQ(read_file(folder + "/doc_1.png"), "earlier image 1");
          EXPECT_EQ(names_in(folder), (std::vector<std::string>{"doc.svg", "doc_1.png"}));
        }
      }
    }
  }
}

// What stands in a folder, for a comparison: each name, in order, with
// its bytes (a link with where it leads).
std::string listing(const std::string& folder) {
  std::string text;
  for (const std::string& name : names_in(folder)) {
    const std::string path = folder + "/" + name;
    text += name;
    if (kind_of(path) == "link") {
      text += " -> ";
      text += fs::read_symlink(path).string();
    } else {
      text += "=";
      text += read_file(path);
    }
    text += "\n";
  }
  return text;
}

// Places the set `make` prepares (its images, and its document, whose
// target is the destination) in a child process killed at the
// `kill_at`th step of its placing: the child's status, 128 + SIGKILL when
// the kill came, 0 when the placing ended first.
int place_until_killed(int kill_at,
                       const std::function<void(std::vector<zolhost::DiskWrite>*, zolhost::DiskWrite*)>& make) {
  return in_child([&] {
    int steps = 0;
    zolhost::set_placing_observer([&](zolhost::PlacingStep, const std::string&) {
      if (++steps == kill_at) ::raise(SIGKILL);
    });
    std::vector<zolhost::DiskWrite> files;
    zolhost::DiskWrite document;
    make(&files, &document);
    return zolhost::deliver_set(document.target, &files, &document, nullptr) == 0 ? 0 : 1;
  });
}

// The next holder of `target`'s lock settles it (in a process of its own,
// as a later run): whether it did without a problem. What its settle
// notice says, or the problems it met, go to the file `said`, when given.
bool settled_by_next_holder(const std::string& target, const std::string& said = "") {
  return in_child([&] {
           if (!said.empty())
             zolhost::set_settle_notice([&](const std::string&, const std::string& text) { write_file(said, text); });
           std::vector<zolhost::DeliveryNote> notes;
           const bool settled = zolhost::recover_destination(target, &notes);
           std::string lines;
           for (const std::string& line : shown(notes)) lines += line + "\n";
           std::printf("%s", lines.c_str());
           if (!said.empty() && !notes.empty()) write_file(said, lines);
           return settled && notes.empty() ? 0 : 1;
         }) == 0;
}


// A set killed at each step of its placing (its new files unnamed, or
// named beside their targets), then its folder given other numbers before
// the next holder of the lock comes: copied as `cp -a` copies (new inode
// numbers, links kept), copied file by file (no links kept), or its file
// system mounted again (an overlay mounted afresh in a mount namespace of
// the test's own: a new device number). The next holder settles it there
// (on its file system mounted again) or refuses it in a copy (a copy of a
// journal is a new file, whose seal does not hold) with a way out that,
// run by sh, settles it: the earlier set back byte for byte before the
// commit, the new set whole after it (told when it runs, by the document's
// second name), and what the killed run left beside its names (their
// checks made for the folder it was copied from) gone; the copy of the
// earlier document given the inode number the killed run's unnamed new
// document had tells no commit. A new image where nothing stood, in a
// copy, is left, and said.
TEST_F(SetDelivery, AKilledSetIsSettledWhateverBecameOfItsFoldersNumbers) {
  enum Way { kCopied, kCopiedWithoutLinks, kMountedAgain };
  const struct {
    const char* what;
    Way way;
  } ways[] = {{"copied (cp -a)", kCopied},
              {"copied file by file", kCopiedWithoutLinks},
              {"its file system mounted again", kMountedAgain}};
  const std::string earlier = "doc.svg=earlier document\ndoc_1.png=earlier image 1\n";
  const std::string placed = "doc.svg=new document\ndoc_1.png=new image 1\ndoc_2.png=new image 2\n";
  const std::string said = dir_ + "/said";
  // An earlier set in `folder`, a new one killed at step `kill_at`, the
  // folder moved (`moved` answers where to), the next holder there:
  // "STATUS SETTLED\n" and what stands there.
  const auto kill_move_settle = [&](const std::string& folder, int kill_at, bool unnamed, bool copied,
                                    const std::function<std::string(const std::string&)>& moved) {
    write_file(folder + "/doc.svg", "earlier document");
    write_file(folder + "/doc_1.png", "earlier image 1");
    const int status = place_until_killed(kill_at, [&](std::vector<zolhost::DiskWrite>* files, zolhost::DiskWrite* doc) {
      files->push_back(prepared(folder + "/doc_1.png", "new image 1", unnamed));
      files->push_back(prepared(folder + "/doc_2.png", "new image 2", unnamed));
      *doc = prepared(folder + "/doc.svg", "new document", unnamed);
    });
    if (status == 0) return std::string("0");
    const std::string there = moved(folder);
    // The killed run's new document was unnamed: the file system may give
    // its inode number to the next file it makes, here the earlier
    // document's copy (the journal's last two fields are its identity).
    const std::string journal = there + "/doc.svg.zoljournal";
    if (copied && fs::exists(journal)) {
      struct stat doc {};
      EXPECT_EQ(::stat((there + "/doc.svg").c_str(), &doc), 0);
      std::string text = read_file(journal);
      const size_t inode_at = text.rfind('\0', text.size() - 2) + 1;
      const size_t device_at = text.rfind('\0', inode_at - 2) + 1;
      text = text.substr(0, device_at) + std::to_string(doc.st_dev) + '\0' + std::to_string(doc.st_ino) + '\0';
      write_file(journal, text);
    }
    fs::remove(said);
    if (settled_by_next_holder(there + "/doc.svg", said)) return std::to_string(status) + " settled\n" + listing(there);
    const int by_hand = run_program("sh", {"-c", offered_way_out(read_file(said))}).status;
    return std::to_string(status) + " put back by hand " + std::to_string(by_hand) + "\n" + listing(there);
  };
  for (const auto& way : ways) for (const bool unnamed : {true, false}) {
    for (int kill_at = 1;; ++kill_at) {
      SCOPED_TRACE(std::string(way.what) + (unnamed ? ", unnamed" : ", named") + ", killed at step " +
                   std::to_string(kill_at));
      const std::string base =
          dir_ + "/" + std::to_string(way.way) + std::to_string(unnamed) + "-" + std::to_string(kill_at);
      fs::create_directories(base + "/folder");
      std::string outcome;
      if (way.way == kCopied || way.way == kCopiedWithoutLinks) {
        outcome = kill_move_settle(base + "/folder", kill_at, unnamed, true, [&](const std::string& folder) {
          const std::string copy = base + "/copy";
          if (way.way == kCopied)
            EXPECT_EQ(run_program("cp", {"-a", folder, copy}).status, 0);
          else
            fs::copy(folder, copy, fs::copy_options::recursive);
          fs::remove_all(folder);
          return copy;
        });
      } else {
        // In a mount namespace of its own: an overlay whose upper folder is
        // on a tmpfs, mounted, then mounted again once another tmpfs holds
        // the device number it had. The outcome is written outside.
        const std::string result = base + "/outcome";
        const std::string root = base + "/folder";
        const int status = in_child([&] {
          if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
              ::mount("scratch", root.c_str(), "tmpfs", 0, nullptr) != 0)
            return 77;
          for (const char* name : {"lower", "upper", "work", "merged", "spare"}) fs::create_directory(root + "/" + name);
          const std::string options =
              "lowerdir=" + root + "/lower,upperdir=" + root + "/upper,workdir=" + root + "/work";
          const std::string merged = root + "/merged";
          if (::mount("overlay", merged.c_str(), "overlay", 0, options.c_str()) != 0) return 77;
          write_file(result, kill_move_settle(merged, kill_at, unnamed, false, [&](const std::string& folder) {
                       struct stat before {}, after {};
                       const bool again = ::stat(folder.c_str(), &before) == 0 && ::umount(folder.c_str()) == 0 &&
                                          ::mount("spare", (root + "/spare").c_str(), "tmpfs", 0, nullptr) == 0 &&
                                          ::mount("overlay", folder.c_str(), "overlay", 0, options.c_str()) == 0 &&
                                          ::stat(folder.c_str(), &after) == 0 && after.st_dev != before.st_dev;
                       if (!again) ::_exit(78);
                       return folder;
                     }));
          return 0;
        });
        if (status == 77 || status == 78) {
          std::printf("an overlay cannot be mounted (again, with a new device number) here: the way is skipped\n");
          break;
        }
        ASSERT_EQ(status, 0);
        outcome = read_file(result);
      }
      if (outcome == "0") {
        EXPECT_GT(kill_at, 5);  // every step was reached
        break;
      }
      // Killed before its journal, its files beside their targets are no
      // set's: their checks hold in the folder they were made in only, and
      // nothing else tells them (in place, the next write reclaims them).
      if (kill_at == 1 && !unnamed) {
        std::string kept;
        int beside = 0;
        for (size_t at = 0, end; at < outcome.size(); at = end + 1) {
          end = outcome.find('\n', at);
          const std::string line = outcome.substr(at, end - at + 1);
          if (line.find(".zolpart-") != std::string::npos)
            ++beside;
          else
            kept += line;
        }
        EXPECT_EQ(beside, 3);
        outcome = kept;
      }
      // Killed at step 3, doc_1.png has taken its place; at step 4, doc_2.png
      // too; the document's rename, before step 5, commits the set. A copy
      // of its journal is never acted on (its seal holds for the file its
      // run wrote alone): from the journal on, the way out settles it.
      const bool copied = way.way != kMountedAgain;
      const std::string killed =
          std::to_string(128 + SIGKILL) + (copied && kill_at >= 2 ? " put back by hand 0\n" : " settled\n");
      EXPECT_EQ(outcome, killed + (kill_at > 4                ? placed
                                   : copied && kill_at == 4 ? earlier + "doc_2.png=new image 2\n"
                                                            : earlier));
      if (copied && kill_at == 4) {
        EXPECT_NE(read_file(said).find(base + "/copy/doc_2.png, which it names, cannot be told from a file written "
                                              "since, and stays"),
                  std::string::npos)
            << read_file(said);
      }
    }
  }
}

// A set whose names lead elsewhere, killed at each step of its placing:
// the document's name a link to a file of another folder (the images
// beside the link, the lock and journal beside the document), an image's
// name a link to another folder, or to another name of its own folder.
// The next holder of the destination's lock puts the set back whole, or
// completes it: through every name, the earlier files or the new ones,
// and nothing else left in either folder.
TEST_F(SetDelivery, AKilledSetWhoseNamesAreLinksIsPutBackWhole) {
  enum Link { kDocument, kImageElsewhere, kImageRenamed };
  const struct {
    const char* what;
    Link link;
  } rows[] = {{"the document's name a link to another folder", kDocument},
              {"an image's name a link to another folder", kImageElsewhere},
              {"an image's name a link to another name of its folder", kImageRenamed}};
  for (const auto& row : rows) {
    // The earlier set, through its names: o.svg and o_1.png, o_2.png;
    // the new one adds o_3.png.
    const auto lay_out = [&](const std::string& root) {
      fs::create_directories(root + "/out");
      fs::create_directories(root + "/other");
      if (row.link == kDocument) {
        fs::create_symlink("../other/real.svg", root + "/out/o.svg");
        write_file(root + "/other/real.svg", "earlier document");
      } else {
        write_file(root + "/out/o.svg", "earlier document");
      }
      write_file(root + "/out/o_1.png", "earlier image 1");
      if (row.link == kImageElsewhere) {
        fs::create_symlink("../other/pic.png", root + "/out/o_2.png");
        write_file(root + "/other/pic.png", "earlier image 2");
      } else if (row.link == kImageRenamed) {
        fs::create_symlink("pic.png", root + "/out/o_2.png");
        write_file(root + "/out/pic.png", "earlier image 2");
      } else {
        write_file(root + "/out/o_2.png", "earlier image 2");
      }
    };
    const auto make = [](const std::string& root) {
      return [root](std::vector<zolhost::DiskWrite>* files, zolhost::DiskWrite* document) {
        for (int k = 1; k <= 3; ++k)
          files->push_back(prepared(root + "/out/o_" + std::to_string(k) + ".png", "new image " + std::to_string(k), true));
        *document = prepared(root + "/out/o.svg", "new document", true);
      };
    };
    const auto both = [](const std::string& root) {
      return "out:\n" + listing(root + "/out") + "other:\n" + listing(root + "/other");
    };
    // What stands before, and after a placing that ends.
    const std::string before_root = dir_ + "/" + std::to_string(row.link) + "-before";
    lay_out(before_root);
    const std::string earlier = both(before_root);
    ASSERT_EQ(place_until_killed(0, make(before_root)), 0);
    const std::string placed = both(before_root);
    ASSERT_EQ(read_file(before_root + "/out/o_2.png"), "new image 2");
    for (int kill_at = 1;; ++kill_at) {
      SCOPED_TRACE(std::string(row.what) + ", killed at step " + std::to_string(kill_at));
      const std::string root = dir_ + "/" + std::to_string(row.link) + "-" + std::to_string(kill_at);
      lay_out(root);
      const int status = place_until_killed(kill_at, make(root));
      if (status == 0) {
        EXPECT_GT(kill_at, 6);  // every step was reached
        break;
      }
      ASSERT_EQ(status, 128 + SIGKILL);
      const std::string target = row.link == kDocument ? root + "/other/real.svg" : root + "/out/o.svg";
      EXPECT_TRUE(settled_by_next_holder(target));
      // The document's rename, at step 5, commits the set.
      EXPECT_EQ(both(root), kill_at > 5 ? placed : earlier);
    }
  }
}

// Two destinations whose names agree in their first 244 bytes and differ
// after: each has a lock file and a journal of its own (their names cut
// and told apart by a hash of the whole name, within the system's limit),
// so that a run of one killed in its lock neither blocks the other nor is
// settled by it; its own next holder puts it back.
TEST_F(SetDelivery, LongNamesThatAgreeAtFirstKeepTheirLocksAndJournalsApart) {
  const std::string stem = std::string(244, 'n');
  const std::string a = dir_ + "/" + stem + "a.svg", b = dir_ + "/" + stem + "b.svg";
  const std::string lock_a = zolhost::lock_file_path(a), journal_a = zolhost::journal_path(a);
  EXPECT_NE(lock_a, zolhost::lock_file_path(b));
  EXPECT_NE(journal_a, zolhost::journal_path(b));
  for (const std::string& name : {lock_a, journal_a}) EXPECT_LE(fs::path(name).filename().string().size(), 255u);
  // One stem for both names of a destination.
  EXPECT_EQ(lock_a.substr(0, lock_a.size() - 8), journal_a.substr(0, journal_a.size() - 11));
  // A short name keeps its own.
  EXPECT_EQ(zolhost::journal_path(dir_ + "/doc.svg"), dir_ + "/doc.svg.zoljournal");

  const auto image = [](const std::string& document, int k) {
    return document.substr(0, document.size() - 4) + "_" + std::to_string(k) + ".png";
  };
  for (const std::string& document : {a, b}) {
    write_file(document, "earlier document");
    write_file(image(document, 1), "earlier image 1");
  }
  const std::string before = listing(dir_);
  // A run of the first, killed once its image took its place.
  ASSERT_EQ(place_until_killed(3, [&](std::vector<zolhost::DiskWrite>* files, zolhost::DiskWrite* document) {
              files->push_back(prepared(image(a, 1), "new image 1", true));
              *document = prepared(a, "new document", true);
            }),
            128 + SIGKILL);
  ASSERT_EQ(read_file(image(a, 1)), "new image 1");
  const std::string killed = listing(dir_);
  // The other is settled and written as if the first were not there.
  EXPECT_TRUE(settled_by_next_holder(b));
  EXPECT_EQ(listing(dir_), killed);
  ASSERT_EQ(place_until_killed(0, [&](std::vector<zolhost::DiskWrite>* files, zolhost::DiskWrite* document) {
              files->push_back(prepared(image(b, 1), "new image 1", true));
              *document = prepared(b, "new document", true);
            }),
            0);
  EXPECT_EQ(read_file(b), "new document");
  EXPECT_EQ(read_file(image(a, 1)), "new image 1");
  EXPECT_TRUE(fs::exists(journal_a));
  // The first's next holder puts its set back.
  EXPECT_TRUE(settled_by_next_holder(a));
  EXPECT_EQ(read_file(a), "earlier document");
  EXPECT_EQ(read_file(image(a, 1)), "earlier image 1");
  write_file(b, "earlier document");
  write_file(image(b, 1), "earlier image 1");
  EXPECT_EQ(listing(dir_), before);
}

// The bytes this process has read so far (the system's count of them).
uint64_t bytes_read() {
  const std::string io = read_file("/proc/self/io");
  const size_t at = io.find("rchar: ");
  return at == std::string::npos ? 0 : std::stoull(io.substr(at + 7));
}

// A journal of 200 entries whose every image name is a 4 MiB image and
// every second name a copy of it (of another identity than the journal
// records), with no kept names or with kept names holding another copy,
// with or without a lock file of its run beside it: telling its files reads
// no file's bytes (a copy is told, where it must be, by the way out when it
// runs), so that what a planted journal costs a run is a few looks at each
// entry, whatever its files are. Without a lock it is refused before its
// entries are looked at one by one; with one and without kept names it is
// settled, the images left as they stand; with kept names refused, the way
// out written as a script. Either way the images stay.
TEST_F(SetDelivery, AJournalOfCopiesOfALargeImageIsToldWithoutReadingThem) {
  constexpr int kEntries = 200;
  constexpr size_t kImage = size_t{4} << 20;
  std::string bytes(kImage, '\0');
  std::mt19937 random(7);
  for (char& c : bytes) c = static_cast<char>(random());
  const std::string image = dir_ + "/large.png", copy = dir_ + "/copy.png", other = dir_ + "/other.png";
  write_file(image, bytes);
  write_file(copy, bytes);
  write_file(other, bytes.substr(0, kImage - 1) + "x");
  const uint64_t key = 0x5eed5eed5eed5eedULL;
  for (const bool locked : {false, true})
    for (const bool kept : {false, true}) {
      SCOPED_TRACE(std::string(kept ? "with kept names" : "without kept names") + (locked ? ", a lock" : ""));
      const std::string folder = dir_ + "/" + std::to_string(kept) + std::to_string(locked);
      fs::create_directories(folder);
      write_file(folder + "/out.svg", "the document");
      if (locked) write_file(folder + "/out.svg.zollock", "");
      char hex[17];
      std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(key));
      std::string journal = std::string("zolhost journal 3\nP\n") + std::to_string(kEntries) + "\n" + hex + '\0' +
                            '\0' + "out.svg" + '\0';
      for (int k = 1; k <= kEntries; ++k) {
        const std::string name = "out_" + std::to_string(k) + ".png";
        const std::string second = zolhost::keyed_beside_name(name, ".zolnew-", key);
        const std::string kept_as = kept ? zolhost::keyed_beside_name(name, ".zolkept-", key) : "";
        fs::create_hard_link(image, folder + "/" + name);
        fs::create_hard_link(copy, folder + "/" + second);
        if (kept) fs::create_hard_link(other, folder + "/" + kept_as);
        for (const std::string& field : {std::string("F"), std::string(), name, name, kept_as, second,
                                         std::string("0"), std::string("0")})
          journal += field + '\0';
      }
      write_file(folder + "/out.svg.zoljournal", journal);
      const std::string counted = dir_ + "/read";
      const int settled = in_child([&] {
        std::vector<zolhost::DeliveryNote> notes;
        const uint64_t before = bytes_read();
        const bool ok = zolhost::recover_destination(folder + "/out.svg", &notes);
        write_file(counted, std::to_string(bytes_read() - before));
        return ok ? 0 : 1;
      });
      const bool refused = kept || !locked;
      EXPECT_EQ(settled, refused ? 1 : 0);
      // The journal is read a few times over (its check, its acts or its
      // way out), and a little besides: no image's bytes.
      const uint64_t bound = 8 * journal.size() + (1 << 20);
      EXPECT_LT(bound, uint64_t{2} * kImage);  // one comparison of one entry's files would exceed it
      EXPECT_LE(std::stoull(read_file(counted)), bound);
      for (int k = 1; k <= kEntries; ++k)
        EXPECT_EQ(fs::file_size(folder + "/out_" + std::to_string(k) + ".png"), kImage);
      EXPECT_EQ(fs::exists(folder + "/out.svg.zoljournal"), refused);
      EXPECT_EQ(fs::exists(folder + "/out.svg.zolsettle.sh"), refused);
    }
}

// A journal planted with 100,000 entries, each naming an image and a second
// name (every tenth there: a link of one 64 KiB file, and a link of a copy
// of it), of this build's format (its seal not holding: written as a run's is,
// but not sealed for its file) or of version 3 with no lock file beside
// it: it cannot be this destination's run's, and is refused at its head,
// before its entries are checked one by one; what its refusal costs is a
// reading of its folder's names and a look at each name there for its way
// out (a script), reading no image's bytes. The images stay.
TEST_F(SetDelivery, AHugePlantedJournalIsRefusedAtItsHead) {
  constexpr int kEntries = 100000;
  constexpr size_t kImage = 65536;
  std::string bytes(kImage, '\0');
  std::mt19937 random(11);
  for (char& c : bytes) c = static_cast<char>(random());
  const std::string image = dir_ + "/image.png", copy = dir_ + "/copy.png";
  write_file(image, bytes);
  write_file(copy, bytes);
  const uint64_t key = 0x5eed5eed5eed5eedULL;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(key));
  const std::string folder = dir_ + "/huge";
  fs::create_directories(folder);
  write_file(folder + "/out.svg", "the document");
  std::string entries;
  for (int k = 1; k <= kEntries; ++k) {
    const std::string name = "out_" + std::to_string(k) + ".png";
    const std::string second = zolhost::keyed_beside_name(name, ".zolnew-", key);
    if (k % 10 == 1) {
      fs::create_hard_link(image, folder + "/" + name);
      fs::create_hard_link(copy, folder + "/" + second);
    }
    for (const std::string& field : {std::string("F"), std::string(), name, name, std::string(), second,
                                     std::string("0"), std::string("0")})
      entries += field + '\0';
  }
  for (const int version : {4, 3}) {
    SCOPED_TRACE("version " + std::to_string(version));
    std::string journal = "zolhost journal " + std::to_string(version) + "\nP\n" + std::to_string(kEntries) + "\n" +
                          hex + '\0' + (version == 4 ? std::string(hex) + '\0' : std::string()) + '\0' + "out.svg" +
                          '\0' + entries;
    write_file(folder + "/out.svg.zoljournal", journal);
    const std::string counted = dir_ + "/read", said = dir_ + "/said";
    EXPECT_EQ(in_child([&] {
                const uint64_t before = bytes_read();
                std::vector<zolhost::DeliveryNote> notes;
                const bool settled = zolhost::recover_destination(folder + "/out.svg", &notes);
                write_file(counted, std::to_string(bytes_read() - before));
                std::string lines;
                for (const std::string& line : shown(notes)) lines += line + "\n";
                write_file(said, lines);
                return settled ? 0 : 1;
              }),
              1);
    // Refused at its head: no entry named.
    const std::string text = read_file(said);
    EXPECT_NE(text.find(version == 4 ? ": its seal does not hold for the file it is"
                                     : ": it is of version 3, an earlier build's, whose files are told against the lock "
                                       "its run held, and no lock file made before it stands beside it"),
              std::string::npos)
        << text.substr(0, 2000);
    EXPECT_EQ(text.find("its entry "), std::string::npos) << text.substr(0, 2000);
    EXPECT_NE(text.find("sh '" + folder + "/out.svg.zolsettle.sh'"), std::string::npos) << text.substr(0, 2000);
    // Its own bytes read a few times over (its head, its way out), a little
    // besides: one comparison of an image with its copy would read more.
    EXPECT_LE(std::stoull(read_file(counted)), 4 * journal.size() + (1 << 20));
    EXPECT_LT(4 * journal.size() + (1 << 20), uint64_t{kEntries} * 2 * kImage);
    EXPECT_EQ(fs::file_size(folder + "/out_1.png"), kImage);
    EXPECT_EQ(fs::file_size(folder + "/out_99991.png"), kImage);
    fs::remove(folder + "/out.svg.zolsettle.sh");
  }
}

}  // namespace
}  // namespace zoltest
