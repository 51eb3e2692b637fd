// The door of the module's entries: the service zolserve (services.h), the
// one routine of the service vector that is the project's own. Every entry
// of the module asks it first whether the host of the device's task serves
// the call (Host::door_answer); an opening it refuses because a newer host
// serves the thread is noted, as the file routines note one, for the error
// log of the task's own host.
#include "host_files.h"
#include "host_tasks.h"
#include "zolhost.h"

namespace zolhost {
namespace svc {

int32_t zolserve(TaskEnvironment* task, ServeAnswer* answer, int32_t what) {
  ServeAnswer found{};
  // A task environment the host did not make is taken for the current
  // host's.
  Task* owner = Task::made(task);
  const int32_t status = owner != nullptr && owner->host() == nullptr
                             ? kNoHost
                             : Host::door_answer(owner != nullptr ? owner->host() : nullptr, &found);
  if (answer != nullptr) *answer = found;
  // Told where the task's failure is told (yprrlog): its own host's log,
  // which serves this thread.
  if (status == kHostNotCurrent && what == kServeOpening && found.identity != 0 && owner != nullptr)
    note_file_problem(*owner->host(), owner->pool().name(), "begin a document of the task",
                      "its host is not the current host (a newer host exists; draw on the newest host)");
  return status;
}

}  // namespace svc
}  // namespace zolhost
