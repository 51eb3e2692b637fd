// How the host writes a file of the disk, by what stands at its path:
//
// - nothing, or a regular file: the bytes go to a new file beside it (in the
//   same folder), unnamed where the folder's file system makes unnamed files
//   (O_TMPFILE), else under a temporary name that carries the process id;
//   at the end the file is flushed to the disk, takes the path's place in
//   one rename (an unnamed file is linked there), and the folder is flushed.
//   The new file takes an earlier file's permission bits and, where the
//   process may set it, its owner. Until the rename the path keeps what it
//   held; a failure leaves it as it was.
// - a symbolic link: followed to its final target, which is written as
//   above; the link stays a link. A dangling link's target is made.
// - a directory: refused (EISDIR), nothing is written.
// - anything else (a character device, a FIFO, ...): written directly, with
//   no file beside it and no rename.
//
// A temporary name beside a target is the target's name, cut so that the
// whole name stays within the system's limit of 255 bytes, followed by
// ".zolpart-PID-N". A process that was killed cannot remove such a file;
// the next process that writes in that folder removes those whose process is
// no longer alive. The same holds for the host's folder of temporary files
// in TMPDIR ("zolhost-PID-XXXXXX"). A lock file beside a target (its name
// and ".zollock", lock_destination) goes with its holder; one a killed
// holder left goes with the next write of that target.
#pragma once

#include <string>

namespace zolhost {

// One file being written to a path of the disk.
struct DiskWrite {
  enum Kind { kBeside, kDirect };
  std::string path;       // as asked for
  std::string target;     // where the bytes belong: the path, or the final target of the link it names
  Kind kind = kBeside;
  int fd = -1;            // open while the file is written (and, unnamed, until it is placed)
  std::string temporary;  // the named file beside the target; empty while unnamed or written directly
  bool existed = false;   // a regular file stood at the target when the write began
  // Placed by place_disk_write_undoably: the file it replaced, kept beside
  // the target until the placing is settled or undone (empty: nothing stood
  // there); `earlier_moved`: moved there rather than linked (a file system
  // without hard links), so that the target was absent meanwhile.
  bool placed = false;
  std::string earlier;
  bool earlier_moved = false;
};

// A destination held against the other writers of the same target, from
// the placing of a document's images to the renaming of the document
// (lock_destination).
struct DestinationLock {
  std::string path;  // the lock file beside the target
  int fd = -1;
};

// Begins a write of `path` by what stands there. `unnamed`: the file beside
// may be an unnamed one (its descriptor then stays open until it is
// placed). False with errno set when nothing can be written (EISDIR for a
// directory); nothing is left then.
bool begin_disk_write(const std::string& path, bool unnamed, DiskWrite* w);

// Flushes a file written beside its target to the disk; a named one's
// descriptor is closed. A file written directly is closed. False with errno
// set (the write is then abandoned).
bool seal_disk_write(DiskWrite* w);

// Puts a sealed file in its target's place. False with errno set (the write
// is then abandoned and the target keeps what it held).
bool place_disk_write(DiskWrite* w);

// Puts a sealed file in its target's place as place_disk_write does,
// keeping the file it replaces beside the target (under a temporary name)
// until settle_disk_write removes it or undo_disk_write puts it back. False
// with errno set (the write is abandoned; the target keeps what it held).
bool place_disk_write_undoably(DiskWrite* w);
// Puts back what the target held before place_disk_write_undoably: the
// earlier file, or nothing. False with errno set when the system refuses.
bool undo_disk_write(DiskWrite* w);
// Makes a placing final: the earlier file kept beside the target goes.
void settle_disk_write(DiskWrite* w);

// Holds the destination `target` (a final target, as DiskWrite::target)
// against every other process and host that writes it: a lock file beside
// it, the target's name followed by ".zollock", made and locked (flock) now,
// waiting while another holds it. The holder removes it when it lets go, so
// that nothing stays; one a killed holder left is taken over and removed by
// the next writer of that target. A file system that cannot lock is no
// failure (*lock then holds nothing). False with errno set when the lock
// file cannot be made.
bool lock_destination(const std::string& target, DestinationLock* lock);
// Lets the destination go: its lock file is removed, then unlocked.
void unlock_destination(DestinationLock* lock);

// Gives up a write: its descriptor is closed and its file beside the target
// removed; the target keeps what it held.
void abandon_disk_write(DiskWrite* w);

// Flushes a folder's names to the disk (after a rename in it). False with
// errno set; a file system that cannot flush a folder is no failure.
bool sync_folder(const std::string& folder);

// The folder of a path ("." for a bare name).
std::string folder_of(const std::string& path);

// Where temporary files go: $TMPDIR when it is set and not empty, else /tmp.
std::string temporary_base();

// The host's folder of temporary files under `base` for this process
// ("zolhost-PID-XXXXXX", made now); such folders of processes no longer
// alive are removed first, with their files. Empty when it cannot be made.
std::string make_process_folder(const std::string& base);

// Removes the temporary files beside targets in `folder` that processes no
// longer alive left (done once a folder, by begin_disk_write).
void reclaim_folder(const std::string& folder);

}  // namespace zolhost
