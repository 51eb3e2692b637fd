// The substitute host's files: file references assigned to temporary files
// (engine "TEMP    ": a file of a generated name, the host's own, in a
// directory the process's hosts share, deleted when the reference is
// released) or to paths on disk
// (engine "DISK    ", and the destinations the caller sets), opened as real
// files. Every record write appends exactly the record's bytes; the host
// remembers the record boundaries of every file it wrote, so that reading
// the file again gives back the same records.
//
// A file of a path on disk opened for writing is written as
// host_disk_writes.h says: a regular file (or none) beside the path, taking
// the path's place when it is closed with every record written; a failed
// record write, a failed close, or a host that ends with the file still
// open leaves whatever was at the path before as it was, and no partial
// file (the close answers kFileIo). A close whose file took its place but
// whose folder could not be flushed to the disk after answers the warning
// kDeliveredNotFlushed: the new file is there, and the error log says so
// with the system's reason. A symbolic link is followed (where the
// protected-links rule follows it); a device or a FIFO is written
// directly; a directory is refused.
//
// Files written for an output (its images, written by the image writer for
// a device whose output reference it knows) are held beside their paths
// and delivered with the output's file, as one set (deliver_set,
// host_set_delivery.h): under the destination's lock and a journal, they
// are put in place just before it, the files they replace kept aside until
// it is in place; when it (or one of them) cannot take its place, those
// placed are put back, so that the paths keep what they held, and a run
// killed meanwhile leaves a state the next run settles. They are removed
// when the output fails, when the document's temporary file is released
// with no file of the disk being written (the document went nowhere: those
// of that document's output alone, when the host saw which device's
// document began with it, Host::note_document_begins), or when the host
// ends. A temporary file that cannot be opened or read back
// while a file of the disk is written from it gives that write up.
//
// Every file opened, file reference assigned and file written beside its
// path records the process that made it. A child forked from that process
// leaves them to it: its routines answer no such file (a record write
// kFileIo, a close kOtherProcess, closing only the child's descriptor), a
// reference released or a host that ends there removes nothing, and a
// held image stays where it is. So a child that returns (its host and
// devices unwinding), exits or ends an inherited document never removes,
// empties or replaces the parent's document, images or temporary files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/files.h"
#include "host/status.h"
#include "host_disk_writes.h"

namespace zolhost {

class Host;
class HostDevice;

// `yxropen` answers kFileNotFound for a file to read that does not exist,
// kFileAccessDenied for one the host may not read (host/status.h), and
// kFileOpen for every other failure to open.

// Assigns a file reference (8 characters, blank padded) to a path, as the
// host's disk engine does; the device's output file reference gets its
// destination this way. kOk, or kOtherThread (nothing assigned) from a
// thread the host does not serve. A destination is fixed while a document
// of its device is open (from the opening, yuggpre, to the end, yugfesl:
// the document's images are named for it and held for it, and the document
// takes its place there): another path for the output reference of a
// device whose document is open is refused with kDocumentOpen, nothing
// changed (the same path answers kOk); set it before the opening or after
// the end, for the device's next document.
int32_t set_file_path(Host& host, const std::string& reference, const std::string& path);
// Assigns the device's output file reference (a reference of its own,
// host_tasks.h: Device) to the destination path: the device's documents are
// written there and their images beside it. kOk, kOtherThread, or
// kDocumentOpen (nothing changed) while the device's document is open.
int32_t set_output_path(Host& host, HostDevice& device, const std::string& path);
// The path assigned to an output reference (8 characters), or "" when
// none is.
std::string output_path(Host& host, const char* output_reference);
// Lets a device's output reference go: the path assigned to it, and the
// files held for its output, go too. A device does this when it goes
// (set_output_reference when it changes), after its document ended. kOk;
// kDocumentOpen, nothing let go, while a document of a device holding the
// reference is open (its destination is fixed until its end); kOtherThread
// from a thread the host does not serve.
int32_t release_output_reference(Host& host, const char* output_reference);

// The ending of the names of the host's temporary files from now on
// (".tmp" unless set): a program that hands the driver's temporary file to a
// viewer gives it the document's ending (".svg", ".svgz"), so that the
// viewer takes it for what it is. kOk, or kOtherThread (nothing changed).
int32_t set_temporary_suffix(Host& host, const std::string& suffix);

// The flags word yxrinfo reports for the device's output (an output that is
// no file reports 2: its documents' images get no file, and no image is
// drawn). Set after the output's path, before the opening or after the end,
// for the device's next document: while its document is open another word
// is refused with kDocumentOpen, nothing changed (the same word answers
// kOk). kOk, or kOtherThread.
int32_t set_output_flags(Host& host, HostDevice& device, int64_t flags);

// Failure injection. The nth record write from now (over every file; 1 =
// the next) fails with kFileIo and writes nothing; 0 turns it off. The same
// for record reads.
void fail_record_write(Host& host, int64_t nth);
void fail_record_read(Host& host, int64_t nth);
// Whether a refusal fail_record_write asked for is still to come.
bool record_write_failure_pending(Host& host);
// The file routines a failure may be asked of.
inline constexpr const char* kFileCallRoutines[] = {"yxrasgn", "yxropen", "yxrinfo", "yxclose",
                                                    "yxrdasg", "yxname",  "yxname2"};
// The nth call from now of one file routine (a name of kFileCallRoutines)
// fails; 0 turns it off. A failing yxclose still closes the file, a
// failing yxrdasg still releases the reference.
// A failure asked for does what the system's would: a temporary file that
// cannot be opened again to be read spoils what is written from it (above),
// and a file being written whose yxrinfo fails is given up (its close
// leaves the path as it was, as after a failed write).
void fail_file_call(Host& host, const std::string& routine, int64_t nth);
// Whether a failure fail_file_call asked for is still to come.
bool file_call_failure_pending(Host& host, const std::string& routine);
// Whether handles carry their own routine table (the default) or only the
// file's table.
void set_handle_routines(Host& host, bool present);

// Files open now, and references that yxrasgn assigned and yxrdasg has not
// released.
int64_t open_file_count(Host& host);
int64_t assigned_reference_count(Host& host);
// File references assigned now (the device's output reference among them).
int64_t file_assignment_count(Host& host);
// What the system refused, in order: "cannot write PATH: REASON" (or
// "cannot read"), one line for every file that could not be opened, written
// or closed, with the system's reason (the newest kRecordsKept at least); a
// face file of the built-in registry that is not there adds the package
// that installs it ("... (a face of the built-in registry: install the
// Debian package fonts-dejavu-extra)").
const std::vector<std::string>& file_problems(Host& host);
// The file problems ever noted (first_unseen, zolhost.h); the reference
// stays valid as long as the host.
const int64_t& file_problems_noted(Host& host);
// The newest file problem noted since this was last asked, or "": what the
// host's error log adds to the line of a file's failure status.
std::string untold_file_problem(Host& host);
// Notes a file problem ("cannot WHAT PATH: REASON") as the file routines do:
// the system's reason for `error`, or the reason given.
void note_file_problem(Host& host, const std::string& path, const char* what, int error);
void note_file_problem(Host& host, const std::string& path, const char* what, const std::string& reason);
// Holds a sealed file written beside its path for the output whose file
// reference (8 characters) is `output_reference` (see above); `write` is
// taken. False when the reference names no output of the disk (the caller
// then places the file itself).
bool hold_for_output(Host& host, const char* output_reference, DiskWrite* write);
// Files held now, and the paths they are held for.
int64_t held_file_count(Host& host);
std::vector<std::string> held_files(Host& host);
// Where the file written for `path` is now: the file held for it (an
// unnamed one through this process's descriptor, /proc/PID/fd/N), or the
// path itself.
std::string written_file(Host& host, const std::string& path);
// Whether a file of the disk was opened at `path` for writing (the path as
// assigned; the host's temporary files are not noted).
bool opened_for_writing(Host& host, const std::string& path);
// The file of the disk last opened for reading (a face file, ...), and how
// many were ever opened: a program that finds the count changed over a
// call knows which file the call read last.
std::string last_opened_for_reading(Host& host);
int64_t opened_for_reading_count(Host& host);
// This host's temporary files that exist now (any file of its names in the
// shared directory), and that directory.
int64_t temporary_file_count(Host& host);
std::string temporary_directory(Host& host);

}  // namespace zolhost
