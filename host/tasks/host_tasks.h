// A program's tasks and devices: a Task is the environment and pool a
// module's calls run in, a Device the record of one output device made for
// a task. The host they are made on (core/zolhost.h) knows a device as the
// HostDevice each Device is, and asks the tasks and devices what it needs
// of them (HostTasks, which this floor fills in with the first task made on
// a host): the documents left open when a device, task or host goes, the
// documents a newer host supersedes, the document that begins.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "zolhost.h"

namespace zolhost {

struct SessionChain;  // session_context.h
class TasksOfHost;    // tasks.cpp

// -------------------------------------------------------------------- tasks
class Task {
 public:
  Task(Host* host, const std::string& name);
  ~Task();
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  TaskEnvironment* env() { return &env_; }
  Pool& pool() { return *pool_; }
  // The task's host; null once that host went before the task (see
  // Device: the task is then inert, its pool giving no block).
  Host* host() const { return host_.load(std::memory_order_acquire); }
  static Task* from(TaskEnvironment* env) { return static_cast<Task*>(env->host_task); }
  // The task whose environment `env` is when a Task made it, else null
  // (null, or an environment the host did not make).
  static Task* made(const TaskEnvironment* env) {
    return is_program_task(env) ? static_cast<Task*>(env->host_task) : nullptr;
  }

  // The session's bidirectional-text switch. Until it is set the task has
  // no context chain; once set, the chain leads (past a first context that
  // has no settings) to a settings record holding the switch.
  void set_bidirectional(bool on);

 private:
  friend class TasksOfHost;
  std::atomic<Host*> host_;
  TaskEnvironment env_{};
  std::unique_ptr<Pool> pool_;
  std::shared_ptr<SessionChain> session_;
};

// ------------------------------------------------------------------ devices
//
// A device record as the host keeps it for one output device. The handle
// the host passes to entries is the record itself (HostDevice, zolhost.h).
//
// Every device has an output reference of its own (the record's
// `output_file`, 8 characters): the host gives each new device one that no
// other device of the host holds ("#O" and six digits), so that documents
// open on several devices at once each go to their own file
// (set_output_path, host_files.h) and name their own images. A program
// may name another (set_output_reference, below); one that another
// device of the host holds is refused. When the device goes, its reference
// goes with it: the path assigned to it and the files held for its output.
//
// A document is ended (yugfesl) before its device goes. A device that goes
// with its document open (a program's exception unwinding it, say) has the
// host end that document as a failed end is: the driver ties each open
// document to the host (a control-block slot of a clean-up registration
// whose record is the device record, host_control_blocks.h), and the host
// releases that slot, which has the driver close the document's output
// without delivery and release every record, file and temporary file it
// holds; the destination keeps what it had, the images written for the
// document go, and the host's error log names the document abandoned.
// The same befalls the open documents of a task's devices when the task
// goes, and of the host's devices when the host goes. A host that is not
// the current one (a newer host exists) cannot reach the driver: its
// abandoned documents' records go with their task and host. A device
// dropped on a thread the host does not serve leaves its document's files
// to the host's end, as it leaves its output reference.
//
// Lifetimes in any order: a host that goes before its tasks and devices
// (a unique_ptr<Host> declared after them, say) ends their open documents
// as abandoned first (each named in its error log, on standard error with
// set_echo), then leaves the tasks and devices inert: they no longer reach
// the host, their destructors do nothing of the host's (a task's pool
// gives back what it holds), and what a program asks of such a device
// alone answers as with no host (kNoHost, false, null or none; a call
// that names a host is the program's to make only while it exists). A
// device may also go after its task (the host ended its document when the
// task went).
class Device : public HostDevice {
 public:
  Device(Task& task, const std::string& printer_name);
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;
  // The output reference, 8 characters (the last it had, once its host
  // went).
  std::string output_reference() const;

 private:
  friend class TasksOfHost;
  friend int32_t set_output_reference(Device& device, const std::string& reference);
  // The document last seen begin on the device: the pool and serial of its
  // control block (Pool::block_serial), which no later document repeats;
  // and whether a newer host was made while it was open (it is refused).
  const Pool* begun_pool_ = nullptr;
  uint64_t begun_serial_ = 0;
  bool superseded_ = false;
  // Whether the document open on the device is the one last seen begin.
  bool holds_begun_document() const;
};

// Names the device's output reference (up to 8 characters, blank-padded):
// kOk; kOutputReferenceTaken, nothing changed, when another device of the
// host holds it; kDocumentOpen, nothing changed, while the device's
// document is open (its destination is fixed until its end: name the
// reference before the opening or after the end, for the device's next
// document); kOtherThread from a thread the host does not serve. The
// device's former reference goes, with its path (name the reference
// before setting the path: set_output_path, host_files.h).
int32_t set_output_reference(Device& device, const std::string& reference);

}  // namespace zolhost
