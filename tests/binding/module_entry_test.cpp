// The module as the host sees it: image information, program connection,
// the two vectors, and what the shared library exports.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>
#include <string>

#include "binding/entries.h"
#include "document/entry_door.h"
#include "binding/globals.h"
#include "fixtures.h"
#include "host/module.h"
#include "processes.h"

namespace {

using zoltest::ModuleFixture;
using zoltest::HostFixture;

class ModuleEntry : public ModuleFixture {};

TEST_F(ModuleEntry, ImageInformationLeadsToTheDriverEntry) {
  const auto* image = loader().image();
  const auto* raw = reinterpret_cast<const uint8_t*>(image);
  EXPECT_EQ(std::memcmp(raw, "ZOL_Image_Information=\0\0", 24), 0);
  uint64_t magic;
  std::memcpy(&magic, raw + 24, 8);
  EXPECT_EQ(magic, 0xB0BDEBEDu);
  EXPECT_EQ(image->eight, 8u);
  EXPECT_EQ(std::memcmp(image->level, "001\0\0\0\0\0", 8), 0);
  EXPECT_NE(image->notice, nullptr);

  const zolhost::ProgramConnectionNode* const* list = image->connections;
  ASSERT_NE(list[0], nullptr);
  EXPECT_EQ(list[1], nullptr);
  const auto* pcn = reinterpret_cast<const uint8_t*>(list[0]);
  EXPECT_EQ(std::memcmp(pcn + 24, "zolpdsvg", 8), 0);
  const uint64_t expected[] = {0xFFFFFFFFFFFF0000ull, 0x400, 0x400};
  EXPECT_EQ(std::memcmp(pcn, expected, sizeof expected), 0);
  EXPECT_EQ(list[0]->count, 1u);
  EXPECT_EQ(list[0]->number56, 0x25D3u);
  EXPECT_EQ(list[0]->number64, 0x51AC88u);
  EXPECT_EQ(list[0]->number72, 0xFu);
  // The connection's entry is the exported driver entry.
  EXPECT_EQ(list[0]->entry, loader().symbol("zolpdsvg"));
}

TEST_F(ModuleEntry, DriverEntryFillsBothTablesWhateverItsFirstArgument) {
  auto entry = reinterpret_cast<zolhost::driver_entry_t>(loader().symbol("zolpdsvg"));
  ASSERT_NE(entry, nullptr);
  for (void* first : {static_cast<void*>(nullptr), static_cast<void*>(this)}) {
    zolhost::DeviceEntryVector device;
    zolhost::UserAggregateVector aggregate;
    std::memset(&device, 0xAB, sizeof device);
    std::memset(&aggregate, 0xAB, sizeof aggregate);
    zolhost::DriverTables tables{&device, &aggregate};
    EXPECT_EQ(entry(first, &tables), 0);
    EXPECT_EQ(std::memcmp(&device, &dev(), sizeof device), 0);
    EXPECT_EQ(std::memcmp(&aggregate, &agg(), sizeof aggregate), 0);
    auto** slots = reinterpret_cast<void**>(&device);
    for (int s = 0; s < 51; ++s) EXPECT_NE(slots[s], nullptr) << "slot " << s;
  }
}

// Slots 29, 30 and 32 hold the host's own routines, reached through stubs.
TEST_F(ModuleEntry, HostRoutineSlotsReachTheHost) {
  static int hits[3];
  static zolhost::DeviceHandle* seen;
  struct Case {
    zolhost::host_device_entry_t zolhost::DeviceEntryVector::*slot;
    zolhost::ServiceSlot at;
    int32_t (*routine)(zolhost::DeviceHandle*, void*, void*, void*);
  };
  const Case cases[] = {
      {&zolhost::DeviceEntryVector::yugrebi, zolhost::kService_yugrebi,
       [](zolhost::DeviceHandle* h, void*, void*, void*) { seen = h; ++hits[0]; return 65; }},
      {&zolhost::DeviceEntryVector::yugscmp, zolhost::kService_yugscmp,
       [](zolhost::DeviceHandle* h, void*, void*, void*) { seen = h; ++hits[1]; return 67; }},
      {&zolhost::DeviceEntryVector::yugrdim, zolhost::kService_yugrdim,
       [](zolhost::DeviceHandle* h, void*, void*, void*) { seen = h; ++hits[2]; return 68; }},
  };
  for (int i = 0; i < 3; ++i) {
    host().set_service(cases[i].at, reinterpret_cast<void*>(cases[i].routine));
    host().set_group_flag(222, 0xFF);
    seen = nullptr;
    EXPECT_EQ((dev().*cases[i].slot)(handle(), nullptr, nullptr, nullptr), cases[i].at.slot);
    EXPECT_EQ(hits[i], 1);
    EXPECT_EQ(seen, handle());
    EXPECT_EQ(host().group_flag(222), 0);
  }
}

// The library exports the module entry, the driver entry and the host's
// function-table entry, and nothing else the host could bind to by mistake.
TEST_F(ModuleEntry, ExportsOnlyTheEntriesTheHostLooksUp) {
  EXPECT_NE(loader().symbol("mcn_main"), nullptr);
  EXPECT_NE(loader().symbol("zolpdsvg"), nullptr);
  for (const char* name : zolhost::kDeviceSlotNames) EXPECT_EQ(loader().symbol(name), nullptr) << name;
  for (const char* name : zolhost::kAggregateSlotNames) EXPECT_EQ(loader().symbol(name), nullptr) << name;
  const char* helpers[] = {"wzstcom", "wzstcat", "wzcichr", "zatoi", "vmalcp_handler", "wobmth",
                           "v_global_gcb_anchor", "Exported_KXHandle", "vi_mcn", "svg_color", "yugppack"};
  for (const char* name : helpers) EXPECT_EQ(loader().symbol(name), nullptr) << name;
}

// What the module takes from other libraries: the C library's memory,
// string and mathematics routines, zlib's deflate and the font engine, and
// nothing that reaches the operating system (files, memory, processes: the
// host serves those). The toolchain's and the sanitizers' own symbols aside.
TEST_F(ModuleEntry, ImportsOnlyMemoryStringAndMathsRoutinesZlibAndTheFontEngine) {
  const zoltest::ProgramRun nm =
      zoltest::run_program("nm", {"-D", "--undefined-only", zoltest::built("libzolpdsvg.so")});
  ASSERT_EQ(nm.status, 0) << nm.err;
  const std::set<std::string> maths = {"floor", "ceil", "round", "lround", "pow", "sin", "cos", "sincos", "sqrt",
                                       "fabs", "fmod", "atan2"};
  const std::set<std::string> toolchain = {"_ITM_deregisterTMCloneTable", "_ITM_registerTMCloneTable",
                                           "__cxa_finalize", "__gmon_start__"};
  const auto begins = [](const std::string& name, const char* head) { return name.rfind(head, 0) == 0; };
  // The sanitizers' instrumentation gives the module's frames cleanups, and
  // with them the unwinder's routines: allowed only in such a build.
  const bool sanitized = nm.out.find("__asan_") != std::string::npos || nm.out.find("__ubsan_") != std::string::npos;
  const std::set<std::string> unwinding = {"_Unwind_Resume", "__gxx_personality_v0"};
  std::istringstream lines(nm.out);
  int imports = 0;
  for (std::string line; std::getline(lines, line);) {
    std::string name = line.substr(line.find_last_of(' ') + 1);
    name = name.substr(0, name.find('@'));
    if (name.empty() || toolchain.count(name) != 0 || begins(name, "__asan_") || begins(name, "__ubsan_") ||
        begins(name, "__sanitizer_") || begins(name, "__lsan_") || (sanitized && unwinding.count(name) != 0))
      continue;
    ++imports;
    const bool allowed = begins(name, "mem") || begins(name, "str") || maths.count(name) != 0 ||
                         begins(name, "deflate") || begins(name, "FT_");
    EXPECT_TRUE(allowed) << name;
  }
  EXPECT_GT(imports, 0) << nm.out;
}

// The same checks on the linked core, where the globals can be read.
class ModuleGlobals : public HostFixture {};

TEST_F(ModuleGlobals, EntryRecordsBothAnchorsAndTheKernelHandle) {
  const auto* image = mcn_main(host().anchor(), host().process_anchor());
  EXPECT_EQ(std::memcmp(image->marker, "ZOL_Image_Information=", 22), 0);
  EXPECT_EQ(zolpdsvg::v_global_gcb_anchor.load(), host().anchor());
  EXPECT_EQ(zolpdsvg::v_global_pidb_anchor.load(), host().process_anchor());
  EXPECT_EQ(zolpdsvg::Exported_KXHandle.load(), host().anchor()->kernel_handle);
  EXPECT_NE(zolpdsvg::Exported_KXHandle.load(), nullptr);
}

// Every slot of both vectors holds the entry function of its name.
TEST_F(ModuleGlobals, DriverEntryPutsEachEntryInItsSlot) {
  using namespace zolpdsvg;
  // Every entry but the two that answer an address in the device record is
  // in its slot as Refusing<entry>, behind the door.
#define R(entry) reinterpret_cast<const void*>(&Refusing<&entry>::call)
  const void* expected_device[51] = {
      R(yuggeom), R(yugorgn), R(yugeras), R(yugflsh), R(yugfesl), (void*)&yuginfo,
      (void*)&yugstat, R(yugback), R(yugsclr), R(yugmode), R(yugstyl), R(yugclip),
      R(yugfont), R(yugqfat), R(yugdot), R(yugmove), R(yugdraw), R(yugline),
      R(yugrect), R(yugarc), R(yugpie), R(yugtext), R(yugpblt), R(yugdagg),
      R(yugudwag), R(yugudbag), R(yugudmag), R(yugudjag), R(yugbime), nullptr,
      nullptr, R(yugwime), nullptr, R(yuggpre), R(yugdqch), R(yugdgtf),
      R(yugdgft), R(yugdlrg), R(yugdfrg), R(yugdmcl), R(yugdqcl), R(yugdlcl),
      R(yugdfrf), R(yugdfft), R(yugdrcl), R(yugdqft), R(yugdtxs), R(yugudsim),
      R(yugqtbp), R(yuguime), R(yugsime)};
  const void* expected_aggregate[7] = {R(yuguapnt), R(yugualin), R(yuguabox), R(yuguaarc),
                                       R(yuguenda), R(yugufagg), R(yugugbox)};
#undef R
  mcn_main(host().anchor(), host().process_anchor());
  zolhost::DeviceEntryVector device{};
  zolhost::UserAggregateVector aggregate{};
  zolhost::DriverTables tables{&device, &aggregate};
  ASSERT_EQ(zolpdsvg_entry(nullptr, &tables), 0);
  void* slots[51];
  std::memcpy(slots, &device, sizeof slots);
  for (int s = 0; s < 51; ++s) {
    if (expected_device[s] == nullptr) continue;  // host routines, checked through the module
    EXPECT_EQ(slots[s], expected_device[s]) << "slot " << s << " should be " << zolhost::kDeviceSlotNames[s];
  }
  void* aggregate_slots[7];
  std::memcpy(aggregate_slots, &aggregate, sizeof aggregate_slots);
  for (int s = 0; s < 7; ++s)
    EXPECT_EQ(aggregate_slots[s], expected_aggregate[s]) << zolhost::kAggregateSlotNames[s];
}

TEST_F(ModuleGlobals, NullKernelHandleStillLoads) {
  host().drop_kernel_handle();
  EXPECT_NE(mcn_main(host().anchor(), host().process_anchor()), nullptr);
  EXPECT_EQ(zolpdsvg::Exported_KXHandle.load(), nullptr);
}

}  // namespace
