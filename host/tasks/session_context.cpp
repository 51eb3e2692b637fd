// The session settings chain of a task (Task::set_bidirectional).
#include "session_context.h"

#include "host_tasks.h"

namespace zolhost {

// The links are addresses of the record's own members, so it must stay where it was built; copying
// is deleted, which keeps them true.
SessionChain::SessionChain() {
  first.link = &first_link;
  first_link.next = &second;
  first_link.profile = &first_profile;
  first_profile.holder = &first_holder;
  first_holder.settings = nullptr;
  second.link = &second_link;
  second_link.profile = &second_profile;
  second_profile.holder = &second_holder;
  second_holder.settings = &settings;
}

void Task::set_bidirectional(bool on) {
  // Built once and kept: later calls change only the switch, and the chain's address stays the
  // same.
  if (!session_) session_ = std::make_shared<SessionChain>();
  session_->settings.bidirectional = on ? 1 : 0;
  env_.context_chain = &session_->first;
}

}  // namespace zolhost
