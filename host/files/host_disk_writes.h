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
//   above; the link stays a link. A dangling link's target is made. A link,
//   at the last name or at any folder's name on the way, is followed only
//   where the system's protected-links rule would follow it: in a sticky
//   folder that others may write, only a link of this process's user (its
//   effective id) or of the folder's owner; any other is refused (EACCES, the link named in `refused_link`), so that another
//   user cannot turn a write at a name of a shared folder against a file
//   of the writer's.
// - a directory: refused (EISDIR), nothing is written; so is a path that
//   ends in a slash (a folder's name) where a file or nothing stands
//   (ENOTDIR, ENOENT: final_disk_target).
// - anything else (a character device, a FIFO, ...): written directly, with
//   no file beside it and no rename. While no reader has a FIFO open the
//   write waits, and its writes wait for room (write_all), each wait given
//   up once a stop is asked for (request_delivery_stop, host_delivery.h:
//   EINTR).
//
// A temporary name beside a target is the target's name, cut so that the
// whole name stays within the system's limit of 255 bytes, followed by
// ".zolpart-PID-RANDOM-CHECK" (beside_name): RANDOM from the system's
// random source, so that no other user can foresee the name and plant
// something there, and CHECK a hash of the name before it and of the
// folder's identity, so that the host knows its own names from names that
// merely look like them (a user's "report.zolpart-2024-06" is no name of
// the host's, and neither is one of the host's names copied into another
// folder). The file at such a name is locked (flock) by the
// process writing it for as long as it stands there, so that a file whose
// lock can be taken was left by a process that ended; such files, and
// whatever else a killed run left, are reclaimed as host_set_delivery.h
// says. A set of files placed as one (a document and its images) is placed
// as host_set_delivery.h says.
#pragma once

#include <cstdint>
#include <string>

// The system's record of a file (<sys/stat.h>), named here only: a program
// that reads one includes that header itself, so this header brings none
// of its macros.
struct stat;

namespace zolhost {

// The folder argument that says "no folder: the paths as they are" (the
// system's AT_FDCWD).
inline constexpr int kByPath = -100;

// One file being written to a path of the disk.
struct DiskWrite {
  enum Kind { kBeside, kDirect };
  std::string path;       // as asked for
  std::string target;     // where the bytes belong: the path, or the final target of the link it names
  Kind kind = kBeside;
  // Open from the beginning until the file is placed or given up: written
  // through, and, beside a target, holding the file's lock.
  int fd = -1;
  std::string temporary;  // the named file beside the target; empty while unnamed or written directly
  bool existed = false;   // a regular file stood at the target when the write began
  uint64_t device = 0;    // the new file beside the target (its identity once placed)
  uint64_t inode = 0;
  // begin_disk_write refused a symbolic link that the protected-links rule
  // would not follow (errno EACCES): the link.
  std::string refused_link;
  // The process that began the write: another (a child forked from it)
  // neither places nor removes its file, and only closes its descriptor.
  int owner = 0;
};

// Begins a write of `path` by what stands there. `unnamed`: the file beside
// may be an unnamed one. False with errno set when nothing can be written
// (EISDIR for a directory, EACCES with `refused_link` for a link not
// followed, ELOOP for links that loop, EINTR for a FIFO no reader opened
// before a stop was asked for); nothing is left then.
bool begin_disk_write(const std::string& path, bool unnamed, DiskWrite* w);

// Flushes a file written beside its target to the disk (its descriptor
// stays open, holding its lock, until it is placed). A file written
// directly is closed. False with errno set (the write is then abandoned).
bool seal_disk_write(DiskWrite* w);

// Puts a sealed file in its target's place; `dir`: the target's folder,
// open, through which the names are reached (kByPath: the paths). False
// with errno set (the write is then abandoned and the target keeps what it
// held); EPERM in a process other than the one that began the write.
bool place_disk_write(DiskWrite* w, int dir = kByPath);

// Gives up a write: its file beside the target is removed and its
// descriptor closed; the target keeps what it held. In a process other
// than the one that began it, only the descriptor is closed.
void abandon_disk_write(DiskWrite* w);

// The words of a refusal of begin_disk_write (or of the same checks made
// before a write), for a message: the system's reason, or for a refused link
// which link and why it is not followed, for ENOTDIR the name on the way
// that is not a folder, and for a path that ends in '/' (a folder's name)
// that it names a folder.
std::string disk_write_reason(int error, const std::string& path, const std::string& refused_link);

// Follows the symbolic links of `path`, at every name of it, as
// begin_disk_write does (the protected-links rule included): its final
// target (a path without links, "." and ".." taken as the system takes
// them), and what stands there in *st (st_mode 0 when nothing does). False
// with errno set when it cannot be told or a link is refused (EACCES,
// `*refused_link` set: the link, as reached). A name followed by a slash
// (a last slash too: "out.svg/") or by "." or ".." must be a folder:
// ENOTDIR when something else stands there, ENOENT when nothing does and
// the path ends asking for a folder, so that no file is ever made or
// replaced at a name written as a folder's.
bool final_disk_target(const std::string& path, std::string* target, struct stat* st, std::string* refused_link);

// A fresh name for a file beside `leaf` in the folder whose identity is
// `folder`: `leaf` cut so that the whole stays within the system's limit
// of 255 bytes (never inside a UTF-8 character), then `tag` (".zolpart-",
// ".zolkept-"), this process's id, 64 random bits and the name's check (16
// hexadecimal digits each). With an empty `leaf` and the tag "zolhost-",
// the name of a process's folder of temporary files.
std::string beside_name(const std::string& leaf, const char* tag, const struct stat& folder);
// Whether `name` is a name beside_name gives with `tag` in the folder
// `folder` (its check holds); *pid: the process id it carries.
bool is_beside_name(const std::string& name, const char* tag, const struct stat& folder, long* pid = nullptr);
// Whether `name` is a name beside_name gives beside `leaf` with `tag` in
// the folder `folder`.
bool is_beside_name_of(const std::string& leaf, const std::string& name, const char* tag, const struct stat& folder);
// beside_name and is_beside_name_of with a key of the caller's (a
// journal's) in place of the folder's identity: the check then holds for
// the name wherever the folder goes (mounted again, copied), as long as
// the key travels with it.
std::string keyed_beside_name(const std::string& leaf, const char* tag, uint64_t key);
bool is_keyed_beside_name_of(const std::string& leaf, const std::string& name, const char* tag, uint64_t key);
// Whether `name` has the form of a name beside_name gives beside `leaf`
// with `tag`, whatever its check (a name of the host's made in another
// folder, this one's copy); *pid: the process id it carries.
bool has_beside_form_of(const std::string& leaf, const std::string& name, const char* tag, long* pid = nullptr);
// 64 bits from the system's random source, for such a key.
uint64_t unforeseeable_key();
// beside_name beside `target`, as a path in its folder.
std::string beside_path(const std::string& target, const char* tag);
// What stands at `folder` when it is a folder (its identity). False
// otherwise.
bool folder_identity(const std::string& folder, struct stat* st);

// The most bytes an ending of suffixed_path takes.
inline constexpr size_t kSuffixRoom = 16;
// The name of `target` followed by `ending` (".zollock", of at most
// kSuffixRoom bytes), in the target's folder: one stem for every ending,
// the name whole when kSuffixRoom bytes still fit after it within the
// system's limit of 255, else cut (never inside a UTF-8 character) and
// followed by "~" and a hash of the whole name, so that two names that
// differ only past the cut never share a name beside them.
std::string suffixed_path(const std::string& target, const char* ending);

// Gives the new file of a sealed write beside its target another name,
// `name` in the open folder `dir` (kByPath: a path), linked: the file keeps
// its own name, or stays unnamed. False with errno set (EPERM, EMLINK,
// EOPNOTSUPP where the file system links no files).
bool link_disk_write(const DiskWrite& w, int dir, const std::string& name);

// Flushes a folder's names to the disk (after a rename in it). False with
// errno set; a file system that cannot flush a folder is no failure.
bool sync_folder(const std::string& folder);

// The folder of a path ("." for a bare name).
std::string folder_of(const std::string& path);
// The last name of a path (the path itself when it names no folder).
std::string leaf_of(const std::string& path);

// The tag of a file written beside its target, "NAME.zolpart-PID-RANDOM-CHECK".
inline constexpr char kBesideTag[] = ".zolpart-";

// Opens a new file of mode `mode` (less the umask) at a name beside
// `target` (beside_path with kBesideTag, into `name`) and takes its lock;
// the name is its own once locked (another run's reclaimer that found the
// name and took the lock first removed it, and another is made; so is one
// when something stands at the name). -1 with errno set.
int open_named_beside(const std::string& target, std::string* name, unsigned mode);
// The same in the open folder `dir`, `target` and `name` being names of it.
int open_named_beside_at(int dir, const std::string& target, std::string* name, unsigned mode);

// Writes `length` bytes at `data` to `fd`, going on where a signal cut a
// write short. What cannot seek (a pipe, a FIFO, a socket, a terminal) is
// written as its reader makes room, and its write given up once a stop is
// asked for (EINTR, request_delivery_stop), so that a reader that takes no
// more keeps no stopped run. False with errno set when the system refuses;
// `written` (when not null): the bytes written, also of a write given up.
bool write_all(int fd, const void* data, size_t length, size_t* written = nullptr);

// Where temporary files go: $TMPDIR when it is set and not empty, else /tmp.
std::string temporary_base();

}  // namespace zolhost
