// Every host call stub reaches its (group, slot) and clears its group's
// flag byte; the second names reach the same routines as the first.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "binding/host_calls.h"
#include "case_names.h"
#include "fixtures.h"

namespace {

template <typename Signature>
struct DefaultCall;

template <typename R, typename... A>
struct DefaultCall<R(A...)> {
  template <typename F>
  static void run(F f) {
    f(A{}...);
  }
};

template <typename R, typename... A>
struct DefaultCall<R(A..., ...)> {
  template <typename F>
  static void run(F f) {
    f(A{}...);
  }
};

struct StubCase {
  std::string name;
  zolhost::ServiceSlot at;
  std::function<void()> call;
};

std::vector<StubCase> stub_cases() {
  return {
#define ZOL_SERVICE(name, group, slot, result, params)                                               \
  {#name, zolhost::kService_##name,                                                                  \
   [] { DefaultCall<zolhost::name##_fn>::run([](auto... a) { (void)zolpdsvg::name(a...); }); }},
#define ZOL_SERVICE_ALIAS(second, first)                                                             \
  {#second, zolhost::kService_##second,                                                              \
   [] { DefaultCall<zolhost::first##_fn>::run([](auto... a) { (void)zolpdsvg::second(a...); }); }},
#include "host/services.def"
#undef ZOL_SERVICE
#undef ZOL_SERVICE_ALIAS
  };
}

int g_hits = 0;
int64_t recorder() {
  ++g_hits;
  return 0;
}

class HostCalls : public zoltest::HostFixture {
 protected:
  void SetUp() override { mcn_main(host().anchor(), host().process_anchor()); }
};

TEST_F(HostCalls, EveryStubReachesItsSlotAndClearsItsGroupFlag) {
  for (const StubCase& c : stub_cases()) {
    SCOPED_TRACE(c.name);
    void* previous = host().service(c.at);
    host().set_service(c.at, reinterpret_cast<void*>(&recorder));
    for (int g = 0; g < zolhost::kServiceGroupCount; ++g) host().set_group_flag(g, 0xFF);
    g_hits = 0;
    c.call();
    EXPECT_EQ(g_hits, 1);
    EXPECT_EQ(host().group_flag(c.at.group), 0);
    // Other groups keep their flags.
    const int other = c.at.group == 0 ? 30 : 0;
    EXPECT_EQ(host().group_flag(other), 0xFF);
    host().set_service(c.at, previous);
  }
}

TEST_F(HostCalls, SecondNamesShareTheFirstNamesSlots) {
  const std::pair<const char*, const char*> pairs[] = {{"xpmlog", "ypmlog"},   {"xpsstr", "ypsstr"},
                                                       {"xpmrstr", "ypmrstr"}, {"xaaopen", "yaaopen"},
                                                       {"xaaclos", "yaaclos"}, {"xaaqkey", "yaaqkey"}};
  for (const auto& [second, first] : pairs) {
    SCOPED_TRACE(second);
    const zolhost::ServiceEntry* a = nullptr;
    const zolhost::ServiceEntry* b = nullptr;
    for (const auto& e : zolhost::kServiceEntries) {
      if (std::string(e.name) == second) a = &e;
      if (std::string(e.name) == first) b = &e;
    }
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr) << first;
    EXPECT_EQ(a->group, 30);
    EXPECT_EQ(a->group, b->group);
    EXPECT_EQ(a->slot, b->slot);
  }
}

// Fixed places the module relies on, spot-checked against the table.
TEST_F(HostCalls, TableHoldsTheHostsPlaces) {
  struct Place {
    zolhost::ServiceSlot at;
    int group, slot;
  };
  const Place places[] = {
      {zolhost::kService_yprrlog, 30, 130}, {zolhost::kService_xexit, 30, 4},
      {zolhost::kService_wzfmff, 0, 292},   {zolhost::kService_wztxtyp, 21, 10},
      {zolhost::kService_wzsxoff, 4, 35},   {zolhost::kService_xlmread, 39, 134},
      {zolhost::kService_ggcbini, 120, 2},  {zolhost::kService_xvsele, 203, 72},
      {zolhost::kService_yugqpop, 222, 87}, {zolhost::kService_yyrn6gf, 30, 336},
  };
  for (const Place& p : places) {
    SCOPED_TRACE(zoltest::row_of(places, p));
    EXPECT_EQ(p.at.group, p.group);
    EXPECT_EQ(p.at.slot, p.slot);
  }
}

// A routine no part of the host provides answers with a failure and a log
// line that names it.
TEST_F(HostCalls, MissingRoutineAnswersWithAFailureNamingIt) {
  zolhost::install_service_traps(host());  // as if no file of the host provided anything
  EXPECT_EQ(zolpdsvg::xvsele(nullptr), zolhost::kNotProvided);
  ASSERT_FALSE(host().log().empty());
  EXPECT_NE(host().log().back().find("xvsele"), std::string::npos);
  EXPECT_EQ(zolpdsvg::xymheap(), nullptr);  // a routine that returns an address answers null
  zolhost::install_services(host());
  // The task exit always exists: it ends the task at the call boundary.
  EXPECT_EQ(boundary([] {
              zolpdsvg::xexit(zolhost::kOutOfMemory, 0);
              return 0;
            }),
            zolhost::kOutOfMemory);
  EXPECT_TRUE(exited());
}

}  // namespace
