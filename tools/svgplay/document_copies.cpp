// The copies svgplay makes of the document itself: with -o - the document
// on standard output and the files beside it placed in the working folder
// (and the host's lines said as the user sees them); a viewer's document
// kept in the working folder when the viewer's run failed, and what the
// viewer's run is said as.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "host/status.h"
#include "host_delivery.h"
#include "host_disk_writes.h"
#include "host_files.h"
#include "player_state.h"

namespace svgplay::replay {

namespace {

// Copies the whole file `from` to the descriptor `to`. False with errno set.
bool copy_into(const std::string& from, int to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  bool ok = true;
  for (;;) {
    const ssize_t n = ::copy_file_range(in, nullptr, to, nullptr, 1 << 30, 0);
    if (n > 0) continue;
    if (n == 0) break;
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != EBADF) {
      ok = false;
      break;
    }
    // Where the system cannot copy between them: through a buffer.
    char buffer[65536];
    ssize_t got;
    while (ok && ((got = ::read(in, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)))
      if (got > 0) ok = write_all(to, buffer, static_cast<size_t>(got));
    ok = ok && got == 0;
    break;
  }
  const int error = errno;
  ::close(in);
  errno = error;
  return ok;
}

// Copies the file `source` into a new write of `to` (begin_disk_write,
// beside its name), sealed in *w: "", or why not, with nothing left.
std::string copy_to(const std::string& source, const std::string& to, DiskWrite* w) {
  if (!begin_disk_write(to, true, w)) return disk_write_reason(errno, to, w->refused_link);
  if (!copy_into(source, w->fd) || !seal_disk_write(w)) {
    const std::string reason = std::strerror(errno);
    abandon_disk_write(w);
    return reason;
  }
  return "";
}

}  // namespace

bool Player::deliver_to_stdout(long long size) {
  // The document names the files beside it by their names alone: they go
  // to the working folder, where a document saved there finds them. Each
  // is written beside its name there first and held; once the document is
  // on standard output they take their places as one set, under the lock
  // of the document's name in that folder, as a file destination's do.
  std::vector<DiskWrite> held;
  std::vector<std::pair<std::string, std::string>> moved;  // the file written beside the document: where it goes
  const auto give_up = [&held] {
    for (DiskWrite& w : held) abandon_disk_write(&w);
  };
  for (const std::string& source : files_beside_output()) {
    const std::string to =
        (std::filesystem::path(lock_target_).parent_path() / std::filesystem::path(source).filename()).string();
    DiskWrite w;
    const std::string problem = copy_to(source, to, &w);
    if (!problem.empty()) {
      note_file_problem(host_, to, "write", problem);
      give_up();
      return false;
    }
    moved.emplace_back(source, to);
    if (w.kind == DiskWrite::kBeside) held.push_back(w);
  }
  std::FILE* in = std::fopen(output_.c_str(), "rb");
  bool copied = in != nullptr && std::fflush(document_out_) == 0;
  const int to = ::fileno(document_out_);
  char buffer[65536];
  size_t n = 0;
  long long done = 0;
  while (copied && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
    // No part goes once a stop is asked for.
    if (delivery_stop_signal() != 0) {
      errno = EINTR;
      copied = false;
      break;
    }
    // A pipe's reader that takes no more keeps no run that was stopped.
    size_t part = 0;
    copied = to >= 0 ? write_all(to, buffer, n, &part) : (part = std::fwrite(buffer, 1, n, document_out_)) == n;
    done += static_cast<long long>(part);
  }
  int error = errno;
  if (in != nullptr) copied = copied && std::ferror(in) == 0;
  if (in != nullptr) std::fclose(in);
  if (copied && std::fflush(document_out_) != 0) {
    copied = false;
    error = errno;
  }
  if (!copied && delivery_stop_signal() != 0) {
    // Stopped: said as the stop, with what its reader has.
    copied_before_stop_ = done;
    give_up();
    return false;
  }
  if (!copied) {
    std::fprintf(err_, "svgplay: cannot copy the document to standard output: %s\n", std::strerror(error));
    give_up();
    return false;
  }
  std::vector<DeliveryNote> notes;
  const int placed = held.empty() ? 0 : deliver_set(lock_target_, &held, nullptr, &notes);
  note_problems(notes);
  if (placed > 0) note_file_problem(host_, lock_target_, "write", placed);
  flush_host_lines();
  if (placed != 0 && placed != kPlacedNotFlushed) {
    std::fprintf(out_, "svgplay: wrote the document to standard output (%lld bytes)\n", size);
    std::fprintf(err_, "svgplay: its image files were not written to the working folder (said above)\n");
    return false;
  }
  say_written_notes();
  std::fprintf(out_, "svgplay: wrote the document to standard output (%lld bytes)\n", size);
  if (placed == kPlacedNotFlushed) {
    unflushed_ = true;
    std::fprintf(err_, "svgplay: its image files are in the working folder, but could not be flushed to the disk "
                       "(said above): they may not survive a crash until they are\n");
  }
  for (const auto& [from, to] : moved) moved_beside_[from] = to;
  return true;
}

// A line of the host's with -o -: the document's file in the host's
// folder is standard output to the user, and that folder is the working
// folder, where the files written beside the document go.
std::string Player::as_user_sees(const std::string& line) const {
  if (document_out_ == nullptr || spool_folder_.empty()) return line;
  std::string shown = line;
  const auto replace_all = [&shown](const std::string& from, const std::string& to) {
    for (size_t at = shown.find(from); at != std::string::npos; at = shown.find(from, at + to.size()))
      shown.replace(at, from.size(), to);
  };
  std::error_code error;
  const std::string working = std::filesystem::current_path(error).string();
  // The host keeps its lines with outside text made printable: so are the
  // names looked for in them.
  const std::string output = printable_text(output_), spool = printable_text(spool_folder_);
  replace_all(std::string("the file ") + output, "standard output");
  replace_all(output, "standard output");
  replace_all(std::string("the folder ") + spool, std::string("the working folder ") + printable_text(working));
  replace_all(spool, printable_text(working));
  return shown;
}

int Player::report_viewer(const CommandRun& run, const char* note) {
  if (run.status != kOk || run.result != 0) {
    if (run.status != kOk)
      std::fprintf(err_, "svgplay: the viewer could not be started: %s\n", printable_text(run.command).c_str());
    else
      std::fprintf(err_, "svgplay: the viewer failed with exit status %d: %s\n", run.result,
                   printable_text(run.command).c_str());
    if (!kept_.empty()) {
      struct stat info{};
      const long long size = ::stat(kept_.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : 0;
      std::fprintf(out_, "svgplay: kept the document as %s (%lld bytes)\n", printable_text(kept_).c_str(), size);
    } else if (!keep_problem_.empty()) {
      std::fprintf(err_, "svgplay: the document was not kept: %s\n", keep_problem_.c_str());
    }
    return kExitDriverFailure;
  }
  std::fprintf(out_, "svgplay: handed the document to the viewer%s: %s\n", note, printable_text(run.command).c_str());
  return kExitOk;
}

// Copies the document `from` (and the files `beside` it) into the working
// folder, the document under `name` and each other file under its own
// name, written and placed as one set as any document is (the protected-
// links rule, the destination's lock, the earlier files put back when one
// cannot take its place); `kept_` says where, else `keep_problem_` why not.
void Player::keep_in_working_folder(const std::string& from, const std::string& name,
                                    const std::vector<std::string>& beside) {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::current_path(error);
  if (error) {
    keep_problem_ = std::string("the working folder cannot be read: ") + error.message();
    return;
  }
  std::vector<DiskWrite> files;
  DiskWrite document;
  const auto give_up = [&] {
    for (DiskWrite& w : files) abandon_disk_write(&w);
    abandon_disk_write(&document);
  };
  // Each file is written beside its name there first; the document last.
  for (size_t k = 0; k <= beside.size(); ++k) {
    const bool is_document = k == beside.size();
    const std::string source = is_document ? from : beside[k];
    const std::string to = (folder / (is_document ? std::filesystem::path(name)
                                                  : std::filesystem::path(source).filename())).string();
    DiskWrite w;
    const std::string problem = copy_to(source, to, &w);
    if (!problem.empty()) {
      keep_problem_ = std::string("cannot copy it to ") + printable_text(to) + ": " + problem;
      give_up();
      return;
    }
    if (is_document)
      document = w;
    else if (w.kind == DiskWrite::kBeside)
      files.push_back(w);
  }
  std::vector<DeliveryNote> notes;
  const std::string to = (folder / name).string();
  const int placed = document.kind == DiskWrite::kBeside ? deliver_set(document.target, &files, &document, &notes)
                                                         : deliver_set(to, &files, nullptr, &notes);
  note_problems(notes);
  // In place but not flushed, it is kept all the same (the host's line says so).
  if (placed != 0 && placed != kPlacedNotFlushed) {
    keep_problem_ = std::string("cannot place it at ") + printable_text(to) + ": " +
                    (placed > 0 ? std::strerror(placed) : "said above");
    return;
  }
  kept_ = to;
}

}  // namespace svgplay::replay
