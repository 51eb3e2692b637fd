// The records of a task's session settings chain (host/session.h), kept
// together for the task that leads to them.
#pragma once

#include "host/session.h"

namespace zolhost {

// Two contexts: the first has no settings and passes on to the second,
// whose settings record holds the bidirectional-text switch.
struct SessionChain {
  SessionContext first{};
  SessionLink first_link{};
  SessionProfile first_profile{};
  SessionSettingsHolder first_holder{};
  SessionContext second{};
  SessionLink second_link{};
  SessionProfile second_profile{};
  SessionSettingsHolder second_holder{};
  SessionSettings settings{};

  SessionChain();
  SessionChain(const SessionChain&) = delete;
  SessionChain& operator=(const SessionChain&) = delete;
};

}  // namespace zolhost
