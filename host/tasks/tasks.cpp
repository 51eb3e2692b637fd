// A program's tasks and devices (host_tasks.h), and the documents they
// hold: each device's output reference, a document left open when its
// device, task or host goes (ended as a failed end is), a document whose
// host stopped being the current host, and the error log's line of a
// task's status. Below them stand the host itself (core/), its files
// (files/) and its pictures (pictures/); what the host asks of them it
// asks through HostTasks (zolhost.h), which TasksOfHost answers.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host_control_blocks.h"
#include "host_files.h"
#include "host_tasks.h"
#include "picture_scope.h"
#include "zolhost.h"

namespace zolhost {

// What a host asks of its tasks and devices, and what they keep per host
// beside the host's list of devices (Host::devices, under its lock).
class TasksOfHost final : public HostTasks {
 public:
  explicit TasksOfHost(Host& host) : host_(host) {}
  static std::unique_ptr<HostTasks> make(Host& host) { return std::make_unique<TasksOfHost>(host); }
  // The host's, filled in by its first task.
  static TasksOfHost& of(Host& host) { return static_cast<TasksOfHost&>(*host.tasks()); }

  void host_goes() override;
  void newer_host_made() override;
  void cleanups_run() override { forget_left_records(); }
  HostDevice* note_document_begins(const TaskEnvironment* task) override;
  HostDevice* superseded_document_for(const char* reference) const override;

  // Ends the open document of a device that goes (a device, its task or
  // the host going, `why` says which): see Device. On the thread the host
  // serves; from another, only notes the device record (left_records_).
  void end_abandoned(Device& device, const char* why);
  // The same for every device of the host with a document open (of the
  // task whose environment is `env`; null: of every task).
  void end_abandoned_documents(const TaskEnvironment* env, const char* why);
  // The host forgets, on its own thread, the slots of the device records
  // dropped on another thread with a document open (their records are gone).
  void forget_left_records();
  // A device joins the host: an output reference of its own, the next
  // number no device of the host holds.
  void join(Device& device);
  // The device leaves the host (on any thread).
  void leave(Device& device);
  // A task joins and leaves the host (on any thread).
  void join(Task& task);
  void leave(Task& task);
  // Whether a device of the host other than `except` holds the output
  // reference `reference` (8 characters). Under the devices' lock.
  bool output_reference_held(const char* reference, const Device* except) const;

 private:
  // Every device of the host is a Device (the HostDevice of one).
  static Device& device(HostDevice* d) { return static_cast<Device&>(*d); }
  Host& host_;
  // The host's tasks (under the devices' lock).
  std::vector<Task*> tasks_;
  // Device records dropped on another thread with a document open.
  std::vector<const DeviceRecord*> left_records_;
  // The pictures of devices dropped on a thread the host does not serve,
  // kept until the host goes (the data sets they read are the host's).
  std::vector<std::shared_ptr<DevicePicture>> left_pictures_;
  int64_t next_output_ = 1;
};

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

void TasksOfHost::forget_left_records() {
  std::vector<const DeviceRecord*> left;
  {
    std::lock_guard<std::mutex> lock(host_.devices_lock());
    left.swap(left_records_);
  }
  for (const DeviceRecord* record : left) host_.control_blocks().run_cleanups_of(record, false);
}

void TasksOfHost::end_abandoned(Device& device, const char* why) {
  DeviceRecord* record = device.record();
  if (record->dcb == nullptr) return;
  if (!host_.serves_calling_thread()) {
    std::lock_guard<std::mutex> lock(host_.devices_lock());
    left_records_.push_back(record);
    return;
  }
  forget_left_records();
  // The driver reaches the current host's routines (the newest host): only
  // there can it end a document of this host.
  const bool current = host_.is_current();
  std::string line = "ERROR: " + document_named(host_, *record) + " was abandoned: " + why +
                     " while it was open (a document is ended, yugfesl, before its device, task or host goes). ";
  if (current && host_.control_blocks().run_cleanups_of(record) > 0 && record->dcb == nullptr)
    line += "It was ended as a failed end is: nothing was delivered, the destination keeps what it had, and its "
            "files and temporary files were let go.";
  else if (!current)
    line += "Its host is not the current host (a newer host exists), which alone the driver reaches: its records "
            "go with its task and its host.";
  else
    line += "The driver did not tie it to the host: its records go with its task and its host.";
  host_.add_log(line);
  // Whatever was not ended, no slot of the host holds the record any more.
  host_.control_blocks().run_cleanups_of(record, false);
}

void TasksOfHost::end_abandoned_documents(const TaskEnvironment* env, const char* why) {
  std::vector<Device*> open;
  {
    std::lock_guard<std::mutex> lock(host_.devices_lock());
    // A task's devices are told by their environment (set when they are
    // made) before their block is read: a task may go on another thread.
    for (HostDevice* d : host_.devices())
      if ((env == nullptr || d->record()->env == env) && d->record()->dcb != nullptr) open.push_back(&device(d));
  }
  for (Device* d : open) end_abandoned(*d, why);
}

bool Device::holds_begun_document() const {
  const DeviceRecord& r = *record();
  if (r.dcb == nullptr || begun_pool_ == nullptr || r.env == nullptr || r.env->pool == nullptr) return false;
  const Pool* pool = Pool::from(r.env->pool);
  return pool == begun_pool_ && pool->block_serial(r.dcb) == begun_serial_;
}

HostDevice* TasksOfHost::note_document_begins(const TaskEnvironment* task) {
  Device* begun = [&]() -> Device* {
    std::lock_guard<std::mutex> lock(host_.devices_lock());
    for (HostDevice* h : host_.devices()) {
      Device* d = &device(h);
      const DeviceRecord& r = *d->record();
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
  document_begins(host_, begun);
  return begun;
}

HostDevice* TasksOfHost::superseded_document_for(const char* reference) const {
  std::lock_guard<std::mutex> lock(host_.devices_lock());
  for (HostDevice* h : host_.devices()) {
    const Device& d = device(h);
    if (d.superseded_ && std::memcmp(d.record()->output_file, reference, 8) == 0 && d.holds_begun_document()) return h;
  }
  return nullptr;
}

// On the new host's thread (Host::Host): the older hosts that serve it are
// that thread's, whose records it may read and write.
void TasksOfHost::newer_host_made() {
  std::vector<Device*> open;
  {
    std::lock_guard<std::mutex> lock(host_.devices_lock());
    for (HostDevice* h : host_.devices()) {
      Device& d = device(h);
      if (d.record()->dcb == nullptr || d.superseded_) continue;
      d.superseded_ = true;
      open.push_back(&d);
    }
  }
  for (Device* d : open) {
    const char* reference = d->record()->output_file;
    std::string path = output_path(host_, reference);
    if (path.empty()) path = "the output " + field_text(reference, sizeof d->record()->output_file);
    note_file_problem(host_, path, "finish the document to",
                      "its host stopped being the current host while the document was open (a newer host was made; "
                      "each document is drawn whole on the newest host)");
  }
}

// The host goes before its tasks and devices may: their documents end
// first, while the host can still end them; then each task and device
// forgets the host, so that nothing of theirs reaches it again.
void TasksOfHost::host_goes() {
  end_abandoned_documents(nullptr, "its host went");
  std::lock_guard<std::mutex> lock(host_.devices_lock());
  for (HostDevice* d : host_.devices()) device(d).forget_host();
  host_.devices().clear();
  for (Task* task : tasks_) task->host_.store(nullptr, std::memory_order_release);
  tasks_.clear();
}

// ------------------------------------------------------------------ tasks

Task::Task(Host* host, const std::string& name) : host_(host), pool_(std::make_unique<Pool>(host, name, false)) {
  // An answer of the door kept for the environment of a task gone holds for
  // no task made since (services.h, ServeAnswer).
  Host::note_task_made();
  std::memcpy(env_.eyecatcher, kTaskEyecatcher, sizeof kTaskEyecatcher);
  env_.host_task = this;
  env_.pool = pool_->object();
  TasksOfHost& tasks = static_cast<TasksOfHost&>(host->fill_tasks(&TasksOfHost::make));
  tasks.join(*this);
}

Task::~Task() {
  Host* host = this->host();
  if (host == nullptr) return;  // its host went first: the pool alone goes
  // A document left open on a device of the task ends before the task's
  // pool, which holds it, goes.
  TasksOfHost& tasks = TasksOfHost::of(*host);
  tasks.end_abandoned_documents(&env_, "its task went");
  tasks.leave(*this);
}

void TasksOfHost::join(Task& task) {
  std::lock_guard<std::mutex> lock(host_.devices_lock());
  tasks_.push_back(&task);
}

void TasksOfHost::leave(Task& task) {
  std::lock_guard<std::mutex> lock(host_.devices_lock());
  std::erase(tasks_, &task);
}

// ---------------------------------------------------------------- devices

Device::Device(Task& task, const std::string& printer_name) : HostDevice(task.host()) {
  DeviceRecord& r = *record();
  r.device_record = &r;
  r.env = task.env();
  r.color_device = 1;
  const size_t n = printer_name.size() < sizeof r.device_name ? printer_name.size() : sizeof r.device_name;
  std::memcpy(r.device_name, printer_name.data(), n);
  r.device_name_length = static_cast<int16_t>(n);
  TasksOfHost::of(host()).join(*this);
}

void TasksOfHost::join(Device& device) {
  DeviceRecord& r = *device.record();
  std::lock_guard<std::mutex> lock(host_.devices_lock());
  for (;;) {
    char reference[16];
    std::snprintf(reference, sizeof reference, "#O%06lld", static_cast<long long>(next_output_ % 1000000));
    next_output_ = next_output_ % 1000000 + 1;
    if (output_reference_held(reference, nullptr)) continue;
    std::memcpy(r.output_file, reference, sizeof r.output_file);
    break;
  }
  host_.devices().push_back(&device);
}

void TasksOfHost::leave(Device& device) {
  std::lock_guard<std::mutex> lock(host_.devices_lock());
  std::erase(host_.devices(), &device);
  // A picture of its own goes with the device; dropped on another thread,
  // it is left to the host's end, as its files are.
  std::shared_ptr<DevicePicture>& picture = device_picture(device);
  if (picture && !host_.serves_calling_thread()) left_pictures_.push_back(std::move(picture));
}

Device::~Device() {
  if (host_gone()) return;  // its host went first and ended its document
  Host& host = this->host();
  TasksOfHost& tasks = TasksOfHost::of(host);
  tasks.end_abandoned(*this, "its device went");
  tasks.leave(*this);
  if (const std::shared_ptr<DevicePicture>& picture = device_picture(*this)) drop_device_picture(host, *picture);
  // Its view of the host's picture, the path the reference was given, and
  // the files held for the output go with the device (on the thread the
  // host serves: another thread's device leaves them to the host's end).
  if (host.serves_calling_thread()) {
    drop_picture_view(host, *this);
    release_output_reference(host, record()->output_file);
  }
}

std::string Device::output_reference() const {
  if (host_gone()) return std::string(record()->output_file, sizeof record()->output_file);
  std::lock_guard<std::mutex> lock(host().devices_lock());
  return std::string(record()->output_file, sizeof record()->output_file);
}

bool TasksOfHost::output_reference_held(const char* reference, const Device* except) const {
  return std::any_of(host_.devices().begin(), host_.devices().end(), [&](const HostDevice* d) {
    return d != except && std::memcmp(d->record()->output_file, reference, sizeof d->record()->output_file) == 0;
  });
}

int32_t set_output_reference(Device& device, const std::string& reference) {
  if (device.host_gone()) return kNoHost;
  Host& host = device.host();
  if (const int32_t refused = host.program_refusal("set_output_reference")) return refused;
  char wanted[8];
  std::memset(wanted, ' ', sizeof wanted);
  std::memcpy(wanted, reference.data(), reference.size() < sizeof wanted ? reference.size() : sizeof wanted);
  DeviceRecord* record = device.record();
  char former[8];
  {
    std::lock_guard<std::mutex> lock(host.devices_lock());
    if (std::memcmp(record->output_file, wanted, sizeof wanted) == 0) return kOk;
    // An open document's destination is fixed (its images are named for it).
    if (record->dcb != nullptr) return kDocumentOpen;
    if (TasksOfHost::of(host).output_reference_held(wanted, &device)) return kOutputReferenceTaken;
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
  if (const Task* made = Task::made(task)) {
    Host* host_of_task = made->host();
    for (Host* host : Host::serving_this_thread())
      if (host == host_of_task) owner = host;
  }
  Host& host = *owner;
  std::string line = host_format_args("ERROR: status 0x%X", static_cast<uint32_t>(status));
  line += " (";
  line += status_text(status);
  line += ')';
  const auto masked = static_cast<int32_t>(static_cast<uint32_t>(status) & kStatusMask);
  const bool refusal = masked == kOtherThread || masked == kNoHost || masked == kHostNotCurrent;
  std::string problem;
  if (masked == kFileOpen || masked == kFileIo || masked == kFileNotFound || masked == kFileAccessDenied ||
      masked == kFileUnusable || masked == kOtherProcess || refusal)
    problem = untold_file_problem(host);
  // A document refused to its end with no file problem of its own told
  // (its host handed to another thread and back, say): the task's open
  // documents, which its end delivers nothing of.
  if (problem.empty() && refusal) {
    std::vector<std::string> named;
    {
      std::lock_guard<std::mutex> lock(host.devices_lock());
      for (HostDevice* d : host.devices())
        if (d->record()->env == task && d->record()->dcb != nullptr) named.push_back(document_named(host, *d->record()));
    }
    for (const std::string& document : named) problem += (problem.empty() ? "" : "; ") + document;
    if (!problem.empty())
      problem += named.size() == 1 ? " was refused to its end: nothing of it is delivered"
                                   : ": each was refused to its end, and nothing of it is delivered";
  }
  if (!problem.empty()) {
    line += ": ";
    line += problem;
  }
  host.add_log(line + ".");
  return 0;
}

}  // namespace svc

}  // namespace zolhost
