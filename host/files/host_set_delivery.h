// The delivery of a set of files (a document and the images it names) to
// their places on the disk, and what makes it safe against other runs,
// other users, other PID namespaces and kills.
//
// The promise:
// - One writer at a time. A destination is held against every other
//   process and host that writes it by a lock file beside it (the target's
//   name and ".zollock", flock), from the placing of the first file of a
//   set to the end of its settling. Only a lock file this host makes is
//   taken: an empty regular file of this process's user. Anything else at
//   that name (a file that is not empty, another user's file, a FIFO, a
//   device, a link, a folder) is left as it is and the delivery refused,
//   the lock file named. A writer that finds the lock held waits, and says
//   so once after a second (lock_wait_notice). The lock file's and the
//   journal's names share one stem (suffixed_path): the target's name, or,
//   past what fits, its name cut and a hash of the whole, so that every
//   destination has its own however long its name.
// - All or nothing. Placing a set is a transaction with a rollback journal
//   beside the lock (the target's name and ".zoljournal"), written and
//   flushed before any file changes. It names every file of the set
//   wherever its name leads: the document, and each image the driver named
//   after the destination's name, in the folder a link of the user's at
//   that name (or at the destination's) takes it to. For each: its folder
//   and name, the name the run wrote, the name its earlier file is kept
//   under while the set is placed (".zolkept-"), and a second name its new
//   file is given before it takes its place (".zolnew-"), both as
//   unforeseeable as a temporary name beside a target (host_disk_writes.h).
//   The journal's file is made before any of those names, and its birth
//   time and inode key their checks and seal the journal (journal.cpp): a
//   name made before it never checks, and a journal copied, restored or
//   written anew is a new file whose seal does not hold. The document's
//   rename is the commit point (a set without a document commits when the
//   journal says so). A process that ends before it, however it ends,
//   leaves a state the next holder of the lock rolls back before anything
//   else: the earlier files back byte for byte, the new files gone. One
//   that ends after it leaves a state the next holder completes: the kept
//   copies removed; so does one whose clean-up past it fails (a name that
//   cannot be removed: the journal stays with what is left, and the
//   failure is said). The next holder reaches the names through the folder,
//   whatever path (another mount, a link, another working folder) takes it
//   there, the folder moved or its file system mounted again. A file is
//   removed or replaced only where what the file system keeps of it proves
//   the run wrote it (set_settling.cpp says how): one file with its second
//   name, of the inode the journal records; never a file that stood there
//   before that run began, one the file system gave a freed number since,
//   one whose mode or links changed since, a copy, or a planted name. A
//   journal an earlier build wrote (version 3 or 2) is settled the same in
//   the folder it was written in, its files told by when they were made
//   and changed against the journal and the lock its run held; where the
//   file system keeps no birth times, or no such lock stands, it is
//   refused. In a folder copied since, a new file where nothing stood is
//   left and said, and a set with an earlier file kept is refused with a
//   way out. What a settle puts back, removes or leaves is said (the
//   settle notice); it removes what the run left beside the set's names
//   (".zolpart-" names whose locks are free, made in the folder it was
//   copied from too). A journal it cannot act on (larger than a set can
//   make it, its head not this host's, its seal not holding, of the first
//   format, of version 2 out of its folder, cut, an entry naming anything
//   but the set's own files or a link that no longer leads where it did)
//   or whose set it cannot put back whole (another file, or one it cannot
//   tell, stands at a name) is left as it is, nothing is touched, and the
//   delivery refused, the journal named with each earlier file it keeps,
//   the name it belongs to, what stays, and the way out by hand
//   (settling_by_hand.cpp): POSIX shell steps, each guarded by what stands
//   at its names, that put back what can be told, remove the earlier file
//   kept for a name that holds another file, tell what cannot be told here
//   by the second names' bytes when they run (and the commit by the
//   document's), never touch a file the refusal calls foreign, and remove
//   the journal last; one command line for a small set, else a script
//   written beside the journal, never through a link. A journal that cannot
//   be this destination's is refused at its head, before its entries are
//   checked one by one, and one of many entries is looked at through its
//   folders' lists: a settle reads no file's bytes. A put-back that fails
//   keeps the earlier file under its kept name and says where. SIGINT,
//   SIGTERM and SIGHUP are held back while a set is placed, so that the
//   placing is finished or undone before such a signal ends the process.
// - Live files stay, and only the host's own go. What a run keeps beside a
//   target while it writes (".zolpart-PID-RANDOM-CHECK") and its folder of
//   temporary files in TMPDIR ("zolhost-PID-RANDOM-CHECK") are locked
//   (flock) by the process for as long as they stand; a lock is seen from
//   every PID namespace, where a process id is not. Another process
//   removes such a file or folder only when its name's check holds for the
//   folder it stands in (a name that merely looks like the host's is
//   someone else's) and it can take its lock: what a live run holds is
//   never removed, whatever namespace it runs in; what an ended run left
//   is, but for a folder it left to a reader (keep_process_folder), which
//   stays for its grace first.
//
// What a program drives of it, and svgplay uses, is host_delivery.h's (the
// kit installs it); the rest, for the host and its tests, is here.
#pragma once

#include <fcntl.h>

#include <csignal>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host_delivery.h"
#include "host_disk_writes.h"

namespace zolhost {

// A destination held against the other writers of the same target
// (lock_destination).
struct DestinationLock {
  std::string path;  // the lock file beside the target
  int fd = -1;
};

// N when `name` is driver_image_name(document, N) for an N > 0, else 0.
int64_t driver_image_number(const std::string& document, const std::string& name);

// Holds the destination `target` (a final target, as DiskWrite::target):
// the lock file made (mode 0600) or taken, and locked, waiting while
// another holds it; a journal that an ended holder left is settled first
// (rolled back or completed), its problems added to `notes`. The holder
// removes the lock file when it lets go; one a killed holder left is taken
// over. A file system that cannot lock is no failure (*lock then holds
// nothing). False with errno set, and the problem in `notes` naming the
// lock file, when the lock file is not one this host makes (EEXIST), when
// it cannot be made, or when a stop was requested while waiting (EINTR);
// naming the journal when one stands there that is not the set's own, or
// whose set cannot be put back whole (EEXIST: it is left as it is, and
// nothing is touched; the note says what it keeps and how to put it back).
bool lock_destination(const std::string& target, DestinationLock* lock, std::vector<DeliveryNote>* notes = nullptr);
// Lets the destination go: its lock file is removed, then unlocked. False
// with errno set when the lock file could not be removed (the next holder
// takes it over).
bool unlock_destination(DestinationLock* lock);

// Steps of a placing, for a program that watches it (tests stop a process
// at each): before the journal is written, before an earlier file is kept
// and its new file placed (the target), before the document is placed,
// before the kept copies go, before a file is put back.
enum class PlacingStep { kJournal, kPlace, kDocument, kSettle, kPutBack };
void set_placing_observer(std::function<void(PlacingStep step, const std::string& path)> observer);

// ------------------------------------------------------------ reclaiming

// Takes the lock that marks a file or folder (its open descriptor) as a
// live process's: waiting while a reclaimer holds it. False with errno set
// when the file system cannot lock (the file is then known by its process
// id alone).
bool hold_live_lock(int fd);
// hold_live_lock, then whether `fd` is still what stands at `path` (a
// reclaimer that took the lock first removed it). True too where the file
// system cannot lock.
// `path` is a name of the open folder `dir` (else a path).
bool holds_live_lock_at(int fd, const std::string& path, int dir = AT_FDCWD);

// Removes the temporary files beside targets in `folder` that ended
// processes left (done once a folder, by begin_disk_write).
void reclaim_folder(const std::string& folder);

}  // namespace zolhost
