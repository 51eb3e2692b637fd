// A program's tasks and devices, and the documents they hold: each
// device's output reference, a document left open when its device, task
// or host goes (ended as a failed end is), a document whose host stopped
// being the current host, and the error log's line of a task's status.
// Below them stand the host itself (core/), its files (files/) and its
// pictures (pictures/).
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host_control_blocks.h"
#include "host_files.h"
#include "picture_scope.h"
#include "zolhost.h"

namespace zolhost {

// ------------------------------------------------ documents left open

namespace {

// Text of a fixed field, its trailing blanks dropped.
std::string field_text(const char* field, size_t room) {
  size_t n = room;
  while (n > 0 && (field[n - 1] == ' ' || field[n - 1] == '\0')) --n;
  return std::string(field, n);
}

// How the error log names a device's document: its output reference, its
// printer and its destination.
std::string document_named(Host& host, const DeviceRecord& record) {
  const size_t name_length = record.device_name_length < 0 ? 0
                             : static_cast<size_t>(record.device_name_length) > sizeof record.device_name
                                 ? sizeof record.device_name
                                 : static_cast<size_t>(record.device_name_length);
  const std::string path = output_path(host, record.output_file);
  return "the document of the device " + field_text(record.output_file, sizeof record.output_file) +
         " (printer " + std::string(record.device_name, name_length) + ") to " +
         (path.empty() ? std::string("no path") : path);
}

}  // namespace

void Host::forget_left_records() {
  std::vector<const DeviceRecord*> left;
  {
    std::lock_guard<std::mutex> lock(lists_);
    left.swap(left_records_);
  }
  for (const DeviceRecord* record : left) control_blocks_->run_cleanups_of(record, false);
}

void Host::end_abandoned(Device& device, const char* why) {
  DeviceRecord* record = device.record();
  if (record->dcb == nullptr) return;
  if (!serves_calling_thread()) {
    std::lock_guard<std::mutex> lock(lists_);
    left_records_.push_back(record);
    return;
  }
  forget_left_records();
  // The driver reaches the current host's routines: only there can it end
  // a document of this host.
  const bool current = is_current();
  std::string line = "ERROR: " + document_named(*this, *record) + " was abandoned: " + why +
                     " while it was open (a document is ended, yugfesl, before its device, task or host goes). ";
  if (current && control_blocks_->run_cleanups_of(record) > 0 && record->dcb == nullptr)
    line += "It was ended as a failed end is: nothing was delivered, the destination keeps what it had, and its "
            "files and temporary files were let go.";
  else if (!current)
    line += "Its host is not the current host (a newer host exists), which alone the driver reaches: its records "
            "go with its task and its host.";
  else
    line += "The driver did not tie it to the host: its records go with its task and its host.";
  add_log(line);
  // Whatever was not ended, no slot of the host holds the record any more.
  control_blocks_->run_cleanups_of(record, false);
}

void Host::end_abandoned_documents(const TaskEnvironment* env, const char* why) {
  std::vector<Device*> open;
  {
    std::lock_guard<std::mutex> lock(lists_);
    // A task's devices are told by their environment (set when they are
    // made) before their block is read: a task may go on another thread.
    for (Device* d : devices_)
      if ((env == nullptr || d->record_.env == env) && d->record_.dcb != nullptr) open.push_back(d);
  }
  for (Device* d : open) end_abandoned(*d, why);
}

bool Device::holds_begun_document() const {
  if (record_.dcb == nullptr || begun_pool_ == nullptr || record_.env == nullptr || record_.env->pool == nullptr)
    return false;
  const Pool* pool = Pool::from(record_.env->pool);
  return pool == begun_pool_ && pool->block_serial(record_.dcb) == begun_serial_;
}

Device* Host::note_document_begins(const TaskEnvironment* task) {
  Device* begun = [&]() -> Device* {
    std::lock_guard<std::mutex> lock(lists_);
    for (Device* d : devices_) {
      const DeviceRecord& r = d->record_;
      if (r.dcb == nullptr || r.env == nullptr || r.env != task || r.env->pool == nullptr ||
          d->holds_begun_document())
        continue;
      const Pool* pool = Pool::from(r.env->pool);
      d->begun_pool_ = pool;
      d->begun_serial_ = pool->block_serial(r.dcb);
      d->superseded_ = false;
      return d;
    }
    return nullptr;
  }();
  document_begins(*this, begun);
  return begun;
}

Device* Host::superseded_document_for(const char* reference) const {
  std::lock_guard<std::mutex> lock(lists_);
  for (Device* d : devices_)
    if (d->superseded_ && std::memcmp(d->record_.output_file, reference, 8) == 0 && d->holds_begun_document())
      return d;
  return nullptr;
}

// On the new host's thread: the older hosts that serve it are that
// thread's, whose records it may read and write.
void Host::supersede_open_documents() {
  for (Host* older : serving_this_thread()) {
    if (older == this) continue;
    std::vector<Device*> open;
    {
      std::lock_guard<std::mutex> lock(older->lists_);
      for (Device* d : older->devices_) {
        if (d->record_.dcb == nullptr || d->superseded_) continue;
        d->superseded_ = true;
        open.push_back(d);
      }
    }
    for (Device* d : open) {
      std::string path = output_path(*older, d->record_.output_file);
      if (path.empty()) path = "the output " + field_text(d->record_.output_file, sizeof d->record_.output_file);
      note_file_problem(*older, path, "finish the document to",
                        "its host stopped being the current host while the document was open (a newer host was made; "
                        "each document is drawn whole on the newest host)");
    }
  }
}

// ------------------------------------------------------------------ tasks

Task::Task(Host* host, const std::string& name) : host_(host), pool_(std::make_unique<Pool>(host, name, false)) {
  std::memcpy(env_.eyecatcher, "TASKENV ", 8);
  env_.host_task = this;
  env_.pool = pool_->object();
}

Task::~Task() {
  // A document left open on a device of the task ends before the task's
  // pool, which holds it, goes.
  host_->end_abandoned_documents(&env_, "its task went");
}

Task* Task::from(TaskEnvironment* env) { return static_cast<Task*>(env->host_task); }

// ---------------------------------------------------------------- devices

Device::Device(Task& task, const std::string& printer_name) : host_(task.host()) {
  record_.device_record = &record_;
  record_.env = task.env();
  record_.color_device = 1;
  const size_t n = printer_name.size() < sizeof record_.device_name ? printer_name.size() : sizeof record_.device_name;
  std::memcpy(record_.device_name, printer_name.data(), n);
  record_.device_name_length = static_cast<int16_t>(n);
  // An output reference of its own: the next number no device of the host
  // holds.
  std::lock_guard<std::mutex> lock(host_->lists_);
  for (;;) {
    char reference[16];
    std::snprintf(reference, sizeof reference, "#O%06lld", static_cast<long long>(host_->next_output_ % 1000000));
    host_->next_output_ = host_->next_output_ % 1000000 + 1;
    if (host_->output_reference_held(reference, nullptr)) continue;
    std::memcpy(record_.output_file, reference, sizeof record_.output_file);
    break;
  }
  host_->devices_.push_back(this);
}

Device::~Device() {
  host_->end_abandoned(*this, "its device went");
  {
    std::lock_guard<std::mutex> lock(host_->lists_);
    std::erase(host_->devices_, this);
    // A picture of its own goes with the device; dropped on another
    // thread, it is left to the host's end, as its files are.
    if (picture_ && !host_->serves_calling_thread()) host_->left_pictures_.push_back(std::move(picture_));
  }
  if (picture_) drop_device_picture(*host_, *picture_);
  if (host_->serves_calling_thread()) drop_picture_view(*host_, *this);
  // The path the reference was given, and the files held for the output,
  // go with the device (on the thread the host serves: another thread's
  // device leaves them to the host's end).
  if (host_->serves_calling_thread()) release_output_reference(*host_, record_.output_file);
}

std::string Device::output_reference() const {
  std::lock_guard<std::mutex> lock(host_->lists_);
  return std::string(record_.output_file, sizeof record_.output_file);
}

bool Host::output_reference_held(const char* reference, const Device* except) const {
  return std::any_of(devices_.begin(), devices_.end(), [&](const Device* d) {
    return d != except && std::memcmp(d->record_.output_file, reference, sizeof d->record_.output_file) == 0;
  });
}

int32_t set_output_reference(Device& device, const std::string& reference) {
  Host& host = device.host();
  if (const int32_t refused = host.program_refusal("set_output_reference")) return refused;
  char wanted[8];
  std::memset(wanted, ' ', sizeof wanted);
  std::memcpy(wanted, reference.data(), reference.size() < sizeof wanted ? reference.size() : sizeof wanted);
  DeviceRecord* record = device.record();
  char former[8];
  {
    std::lock_guard<std::mutex> lock(host.lists_);
    if (std::memcmp(record->output_file, wanted, sizeof wanted) == 0) return kOk;
    // An open document's destination is fixed (its images are named for it).
    if (record->dcb != nullptr) return kDocumentOpen;
    if (host.output_reference_held(wanted, &device)) return kOutputReferenceTaken;
    std::memcpy(former, record->output_file, sizeof former);
    std::memcpy(record->output_file, wanted, sizeof wanted);
  }
  release_output_reference(host, former);
  return kOk;
}

namespace svc {

// The error log's line of a status: its value and words, and for a file's
// failure the file and the system's reason (the file problem the host noted
// last, host_files.h).
int32_t yprrlog(TaskEnvironment* task, int32_t status) {
  if (status == 0) return 0;
  // The line of a task's failure goes to the log of the task's host: a
  // document of a host that a newer host followed on this thread is told of
  // in its own host's log, with its own host's file problem.
  Host* owner = &Host::current();
  if (task != nullptr && std::memcmp(task->eyecatcher, "TASKENV ", 8) == 0 && task->host_task != nullptr) {
    Host* host_of_task = Task::from(task)->host();
    for (Host* host : Host::serving_this_thread())
      if (host == host_of_task) owner = host;
  }
  Host& host = *owner;
  std::string line = host_format_args("ERROR: status 0x%X", static_cast<uint32_t>(status));
  line += " (";
  line += status_text(status);
  line += ')';
  const auto masked = static_cast<int32_t>(static_cast<uint32_t>(status) & kStatusMask);
  if (masked == kFileOpen || masked == kFileIo || masked == kFileNotFound || masked == kFileAccessDenied ||
      masked == kFileUnusable || masked == kHostNotCurrent || masked == kOtherProcess) {
    const std::string problem = untold_file_problem(host);
    if (!problem.empty()) {
      line += ": ";
      line += problem;
    }
  }
  host.add_log(line + ".");
  return 0;
}

}  // namespace svc

}  // namespace zolhost
