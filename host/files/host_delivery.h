// The set's delivery as a program drives it (installed with the kit): a
// program that writes its documents' destinations as svgplay does stops a
// delivery on a signal (request_delivery_stop), hears what a wait on
// another writer's lock and a settle of an ended run's journal did, settles
// a destination before it begins (recover_destination), names the files
// that stand beside a target (its lock file, its journal, the driver's
// image names, what keeps a lock from being taken), places a set of files
// of its own as one (deliver_set), and keeps its temporary files in a
// folder of the host's for the process. What the delivery promises (one
// writer at a time, all or nothing, live files stay) is written with the
// rest of it, the lock and the journal, at the head of host_set_delivery.h
// in the host's sources.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host_disk_writes.h"

namespace zolhost {

// A problem met in a delivery, for the host's file problems: "cannot
// WHAT PATH: REASON".
struct DeliveryNote {
  std::string path;
  const char* what;  // "write", "lock", "restore", "settle", "remove", "flush the folder"
  std::string reason;
};

// The names beside a target: its lock file and its journal.
std::string lock_file_path(const std::string& target);
std::string journal_path(const std::string& target);

// The name the driver gives the image file `number` of a document named
// `document`: "NAME_N.png" for "NAME.svg" (NAME without a dot of its own),
// else the whole name and "-N.png".
std::string driver_image_name(const std::string& document, int64_t number);

// What stands at a lock file's (or journal's) name that keeps it from
// being taken, in words ("a FIFO", "a file of another user", ...): empty
// when nothing stands there or an empty regular file of this process's
// user does (for a journal: any regular file of this user's).
std::string foreign_lock_entry(const std::string& path, bool journal = false);

// Settles what an ended run left at `target` (a journal: rolled back or
// completed) under the destination's lock, taken and let go now, waiting
// while another writer holds it. False with errno set and the problem in
// `notes` when the destination cannot be held: the lock file is not one
// this host makes (EEXIST) or cannot be made, a journal stands there that
// is not the set's own or whose set cannot be put back whole (EEXIST: it is
// left as it is, and the note says what it keeps and how to put it back),
// or a stop was requested while waiting (EINTR).
bool recover_destination(const std::string& target, std::vector<DeliveryNote>* notes);

// Places `files` (sealed, written beside their targets) and then `document`
// (sealed; null for a set without one; a document written directly is not
// placed) as one, under the lock of `lock_target` (the document's target,
// whose name is the document's path, or, without a document, this
// target's): a journal, each earlier file kept under a name beside it, each
// new file given a second name and renamed into place, the document last
// (images that are no image names of the destination's name are placed once
// the set is committed); when one of them cannot take its place, those
// placed are put back. Then the kept copies and the second names go, the
// folders are flushed and the journal removed. The files (and the document)
// are taken: placed or given up. 0 when all are in place; else the system's
// reason when the document could not take its place (not noted), or -1
// when the problem is in `notes`: either way the paths keep what they held
// (but for an image that is no image name of the destination's, which is
// placed after the commit: -1 then leaves the rest in place). Or
// kPlacedNotFlushed: the set took its place whole, but a folder of it could
// not be flushed to the disk after (noted last: "cannot flush the folder
// ..."). What the placing leaves once the set is in place (a kept copy or
// a second name that could not be removed, the journal, the lock file)
// changes no answer: it is noted ("cannot remove ..."), and the next run
// that writes the destination removes it (the journal stays with what is
// left, and that run completes the set).
int deliver_set(const std::string& lock_target, std::vector<DiskWrite>* files, DiskWrite* document,
                std::vector<DeliveryNote>* notes);
// deliver_set's answer for a set in place whose folder could not be
// flushed to the disk: its files may not survive a crash until it is.
inline constexpr int kPlacedNotFlushed = -2;

// Waiting on a lock another holds: called once, after a second, with the
// target and its lock file, on the thread that waits (empty: not said).
void set_lock_wait_notice(std::function<void(const std::string& target, const std::string& lock)> notice);

// What settling a journal that an ended run left did, when it put back or
// removed a file: called with the journal and the words that say it ("a
// run writing ... was stopped ...: its set is put back, ..."), on the
// thread that settles (empty: not said).
void set_settle_notice(std::function<void(const std::string& journal, const std::string& said)> notice);

// A stop asked for by a signal (SIGINT, SIGTERM, SIGHUP): a delivery that
// waits on a lock, or has not begun placing, gives up (EINTR), and so does
// a write of a FIFO, waiting for its reader or for room (host_disk_writes.h).
// Safe to call from a signal handler. 0 clears it.
void request_delivery_stop(int signal);
// The signal of the stop asked for, or 0.
int delivery_stop_signal();

// The host's folder of temporary files under `base` for this process
// ("zolhost-PID-XXXXXX", made now and locked while the process holds it);
// such folders that ended processes left are removed first, with their
// files. Empty when it cannot be made.
std::string make_process_folder(const std::string& base);
// Lets a folder of make_process_folder go (after it was removed, or to be
// removed by a later process).
void release_process_folder(const std::string& folder);
// How long a folder left to a reader (keep_process_folder) stays after the
// process let it go, in seconds: a later process reclaims it only once it
// has stood that long, so that a program that returned at once and reads
// its files a moment later (a viewer handing them to a browser) still
// finds them.
inline constexpr int kKeptFolderGrace = 10 * 60;
// Lets a folder of make_process_folder go with its files, left to a reader
// for kKeptFolderGrace from now: the mark of its keeping, the file
// kKeptFolderStamp in it, dates the grace by its modification time. False
// with errno set when the mark cannot be made (the folder then goes with
// the next process, as a folder let go does).
inline constexpr char kKeptFolderStamp[] = ".zolhost-kept";
bool keep_process_folder(const std::string& folder);
// Removes every folder of make_process_folder this process made and holds
// that is empty, and lets them all go (a process about to end by a signal).
void remove_process_folders();

}  // namespace zolhost
