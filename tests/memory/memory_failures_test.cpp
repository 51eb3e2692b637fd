// The system's memory failing inside a document's entries (failing_allocator.h:
// not a pool's count, the allocations themselves): the test document of the
// lifetime and thread tests (step_document.h) drawn through the loaded
// module with every allocation made inside its entries refused in turn,
// one refusal a document, each kind this build can refuse (operator new
// everywhere; malloc and its family in a build without a sanitizer). No
// exception leaves an entry: each refusal is answered kOutOfMemory (by an
// entry, and by the document's end, which delivers nothing), the earlier
// file stays as it was with nothing beside it, every pool is empty and no
// temporary file is left; and the next document, drawn in the same
// process, is the one drawn alone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "failing_allocator.h"
#include "fixtures.h"
#include "host/status.h"
#include "host_files.h"
#include "host_registry.h"
#include "routine_guard.h"
#include "step_document.h"
#include "svg_check.h"
#include "temp_folder.h"

namespace zoltest {
namespace {

using zolhost::kOk;
using zolhost::kOutOfMemory;

// ------------------------------------------------ the tables, armed

// The loaded module's tables; the armed ones call them.
ModuleTables g_module;

template <typename Table>
const Table& module_table();
template <>
const zolhost::DeviceEntryVector& module_table() {
  return g_module.dev;
}
template <>
const zolhost::UserAggregateVector& module_table() {
  return g_module.agg;
}

// An entry of the module called with the allocator armed: what the entry
// and the host code it runs allocate is counted, and may be refused.
template <auto Member>
struct ArmedEntry;

template <typename Table, typename R, typename... A, R (*Table::*Member)(A...)>
struct ArmedEntry<Member> {
  static R call(A... args) {
    const FailingAllocator::Armed armed;
    return (module_table<Table>().*Member)(args...);
  }
};

#define ZOL_DEVICE_SLOTS(X)                                                                                         \
  X(yuggeom) X(yugorgn) X(yugeras) X(yugflsh) X(yugfesl) X(yuginfo) X(yugstat) X(yugback) X(yugsclr) X(yugmode)    \
  X(yugstyl) X(yugclip) X(yugfont) X(yugqfat) X(yugdot) X(yugmove) X(yugdraw) X(yugline) X(yugrect) X(yugarc)      \
  X(yugpie) X(yugtext) X(yugpblt) X(yugdagg) X(yugudwag) X(yugudbag) X(yugudmag) X(yugudjag) X(yugbime)            \
  X(yugrebi) X(yugscmp) X(yugwime) X(yugrdim) X(yuggpre) X(yugdqch) X(yugdgtf) X(yugdgft) X(yugdlrg) X(yugdfrg)    \
  X(yugdmcl) X(yugdqcl) X(yugdlcl) X(yugdfrf) X(yugdfft) X(yugdrcl) X(yugdqft) X(yugdtxs) X(yugudsim) X(yugqtbp)   \
  X(yuguime) X(yugsime)
#define ZOL_AGGREGATE_SLOTS(X) X(yuguapnt) X(yugualin) X(yuguabox) X(yuguaarc) X(yuguenda) X(yugufagg) X(yugugbox)

const ModuleTables& armed_tables() {
  static const ModuleTables armed = [] {
    ModuleTables t;
#define ZOL_ARM_DEVICE(name) t.dev.name = &ArmedEntry<&zolhost::DeviceEntryVector::name>::call;
#define ZOL_ARM_AGGREGATE(name) t.agg.name = &ArmedEntry<&zolhost::UserAggregateVector::name>::call;
    ZOL_DEVICE_SLOTS(ZOL_ARM_DEVICE)
    ZOL_AGGREGATE_SLOTS(ZOL_ARM_AGGREGATE)
#undef ZOL_ARM_DEVICE
#undef ZOL_ARM_AGGREGATE
    return t;
  }();
  return armed;
}

// ------------------------------------------------------------ the sweep

constexpr char kEarlier[] = "the earlier file\n";

// What stood at the destination when the allocation was refused: the
// earlier file (its identity), or, once the document took its place, the
// new one.
char g_destination[4096];
struct stat g_at_refusal {};
void look_at_destination() {
  if (::stat(g_destination, &g_at_refusal) != 0) g_at_refusal = {};
}

// A document drawn into a folder: each step's answer, and every file the
// folder then holds, by name.
struct Drawn {
  std::vector<int32_t> answers;
  std::map<std::string, std::string> files;
};

class MemoryFailures : public ModuleFixture {
 protected:
  MemoryFailures() {
    g_module.dev = dev();
    g_module.agg = agg();
    zolhost::registry(host()).set_integer("CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED", "Tooltips", 1);
  }
  ~MemoryFailures() override {
    FailingAllocator::reset();
    FailingAllocator::at_refusal(nullptr);
  }

  // The test document to FOLDER/doc.svg, through `tables`: every step, or,
  // as a program does, none after an opening that failed (what it would
  // give for the pages would belong to the next document).
  Drawn draw(const ModuleTables& tables, const std::string& folder) {
    Drawn drawn;
    {
      StepDocument document(host(), tables, folder + "/doc.svg");
      for (int n = 0; n < StepDocument::kSteps && (n == 0 || drawn.answers[0] == kOk); ++n)
        drawn.answers.push_back(document.step(n));
      EXPECT_EQ(document.record()->dcb, nullptr) << "the end releases the document";
    }
    for (const std::string& name : names_in(folder)) drawn.files[name] = read_file(folder + "/" + name);
    return drawn;
  }

  // Empties a folder.
  static void clear(const std::string& folder) {
    for (const std::string& name : names_in(folder)) std::remove((folder + "/" + name).c_str());
  }
};

std::string answers_text(const std::vector<int32_t>& answers) {
  std::string text;
  for (size_t n = 0; n < answers.size(); ++n)
    if (answers[n] != kOk) text += " step " + std::to_string(n) + ": " + zolhost::status_name(answers[n]) + ";";
  return text.empty() ? " every step 0" : text;
}

std::string names_text(const std::map<std::string, std::string>& files) {
  std::string text;
  for (const auto& [name, bytes] : files) text += " " + name;
  return text;
}

bool file_status(int32_t status) {
  const auto masked = static_cast<int32_t>(static_cast<uint32_t>(status) & zolhost::kStatusMask);
  return (static_cast<uint32_t>(masked) & 0xFFFFF000u) == 0x80001000u;
}

// Each allocation of one kind made inside the document's entries refused
// in turn, each in a document of its own, all in this one process, until
// the document makes no more: every point of the document. A refusal
// before the document took its place is answered kOutOfMemory by the
// document's end (an entry may answer it first, or name what it met: a
// setting it could not read, a face or an image writer it could not have;
// never a file's failure) and delivers nothing: the earlier file stays,
// nothing is left beside it. One after (a note of what was written) costs
// the document nothing: it is the one drawn alone.
TEST_F(MemoryFailures, EveryAllocationInsideADocumentsEntriesRefusedIsAnsweredAndCostsNothingElse) {
  const TempFolder folder("zolmemory");
  const std::string alone_folder = folder.file("alone"), tried = folder.file("tried"), next = folder.file("next");
  for (const std::string& f : {alone_folder, tried, next}) ASSERT_EQ(::mkdir(f.c_str(), 0700), 0) << f;
  const std::string destination = tried + "/doc.svg";
  ASSERT_LT(destination.size(), sizeof g_destination);
  std::snprintf(g_destination, sizeof g_destination, "%s", destination.c_str());
  FailingAllocator::at_refusal(&look_at_destination);

  // The document drawn alone: every step 0, the document and its image.
  const Drawn alone = draw(g_module, alone_folder);
  ASSERT_EQ(answers_text(alone.answers), " every step 0");
  ASSERT_EQ(names_text(alone.files), " doc.svg doc_1.png");
  ASSERT_SVG_SOUND(alone.files.at("doc.svg"));
  ASSERT_TRUE(pools_empty());

  struct Kind {
    const char* name;
    Allocation kind;
  };
  const Kind kinds[] = {{"operator new", Allocation::kOperatorNew}, {"malloc", Allocation::kMalloc}};
  for (const Kind& k : kinds) {
    if (!can_refuse(k.kind)) {
      std::printf("[ NOTE     ] %s is not refused in a build with a sanitizer, which owns the C library's "
                  "allocation\n",
                  k.name);
      continue;
    }
    int64_t points = 0, answered = 0, named_otherwise = 0, after_delivery = 0, went_on = 0, wrong = 0;
    const int64_t faults = zolhost::host_faults();
    for (int64_t nth = 1;; ++nth) {
      SCOPED_TRACE(std::string(k.name) + " #" + std::to_string(nth));
      write_file(destination, kEarlier);
      struct stat earlier {};
      ASSERT_EQ(::stat(destination.c_str(), &earlier), 0);
      g_at_refusal = {};
      FailingAllocator::refuse(k.kind, nth);
      const Drawn drawn = draw(armed_tables(), tried);
      const bool reached = FailingAllocator::refused();
      FailingAllocator::reset();
      if (!reached) {
        // The document made fewer allocations: every point was met.
        EXPECT_EQ(drawn.answers, alone.answers);
        EXPECT_EQ(drawn.files, alone.files);
        clear(tried);
        break;
      }
      ++points;
      const bool placed = g_at_refusal.st_ino != 0 && g_at_refusal.st_ino != earlier.st_ino;
      bool file_named = false;
      for (const int32_t answer : drawn.answers) file_named = file_named || (answer != kOk && file_status(answer));
      int32_t first = kOk;
      for (const int32_t answer : drawn.answers)
        if (first == kOk && answer != kOk) first = answer;
      const bool kept = drawn.files == std::map<std::string, std::string>{{"doc.svg", kEarlier}};
      bool row_right = true;
      if (placed) {
        // Refused once the document had taken its place: it is whole.
        ++after_delivery;
        row_right = drawn.files == alone.files;
      } else if (k.kind == Allocation::kMalloc && first == kOk && drawn.files == alone.files) {
        // Nobody was told: the C library went on without the memory (it
        // writes a stream unbuffered), and the document is whole. (A
        // refused operator new always throws, and is always told.)
        ++went_on;
      } else if (drawn.answers.back() == kOutOfMemory && kept && !file_named) {
        ++(first == kOutOfMemory ? answered : named_otherwise);
      } else {
        row_right = false;
      }
      if (!row_right) {
        ++wrong;
        ADD_FAILURE() << answers_text(drawn.answers) << "; the folder holds" << names_text(drawn.files)
                      << (kept ? " (the earlier file kept)" : "") << (drawn.files == alone.files ? " (as alone)" : "")
                      << (placed ? "; refused after the document took its place" : "");
        FailingAllocator::print_refused_call();
      }
      for (const auto& [name, bytes] : drawn.files) {
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".svg") == 0 && bytes != kEarlier) {
          EXPECT_SVG_SOUND(bytes) << name;
        }
      }
      EXPECT_TRUE(pools_empty());
      EXPECT_EQ(zolhost::temporary_file_count(host()), 0);
      clear(tried);

      // The next document, in the same process, is whole.
      const Drawn after = draw(g_module, next);
      EXPECT_EQ(answers_text(after.answers), " every step 0");
      EXPECT_EQ(after.files, alone.files) << "the next document is the one drawn alone";
      clear(next);
      if (wrong > 20) break;
    }
    EXPECT_GT(points, 0);
    EXPECT_EQ(zolhost::host_faults(), faults) << "no fault of the host's";
    std::printf("[ SWEEP    ] %s: %lld points inside the entries: %lld answered kOutOfMemory (by the first entry "
                "that failed and by the end, the earlier file kept), %lld answered kOutOfMemory by the end after an "
                "entry named what it met, %lld after the document took its place (whole), %lld where the refused call "
                "went on without the memory (whole), %lld wrong\n",
                k.name, static_cast<long long>(points), static_cast<long long>(answered),
                static_cast<long long>(named_otherwise), static_cast<long long>(after_delivery),
                static_cast<long long>(went_on), static_cast<long long>(wrong));
  }
}

}  // namespace
}  // namespace zoltest
