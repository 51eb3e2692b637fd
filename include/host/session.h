// The session settings chain that the task environment leads to.
//
// TaskEnvironment::context_chain (24 bytes in) is the first SessionContext,
// or null. A context's link leads, through a profile and a settings holder,
// to the session's settings record; a context whose holder has no settings
// passes on to the next context of its link. The module reads only the
// bidirectional-text switch of the first settings record it reaches.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zolhost {

struct SessionContext;

struct SessionSettings {
  uint8_t reserved0[1400];
  int32_t bidirectional;         // 1400: non-zero: reorder right-to-left text
  uint8_t reserved1404[4];
};
static_assert(offsetof(SessionSettings, bidirectional) == 1400);

struct SessionSettingsHolder {
  uint8_t reserved0[112];
  SessionSettings* settings;     // 112: null when this context has none
};
static_assert(offsetof(SessionSettingsHolder, settings) == 112);

struct SessionProfile {
  uint8_t reserved0[120];
  SessionSettingsHolder* holder; // 120
};
static_assert(offsetof(SessionProfile, holder) == 120);

struct SessionLink {
  uint8_t reserved0[8];
  SessionContext* next;          // 8: the context to try when this one has no settings
  uint8_t reserved16[32];
  SessionProfile* profile;       // 48
};
static_assert(offsetof(SessionLink, next) == 8);
static_assert(offsetof(SessionLink, profile) == 48);

struct SessionContext {
  uint8_t reserved0[24];
  SessionLink* link;             // 24
};
static_assert(offsetof(SessionContext, link) == 24);

}  // namespace zolhost
