// The wrapper every entry runs in: its door (a document refused to its end
// is answered by its kept failure, every entry but the end doing nothing),
// and how an entry names the host refusal it met: the refusal the host
// noted on the entry's device during the entry (even one over by the
// entry's end), else the host's refusal now; never a note left from an
// earlier entry. A refusal met keeps the document refused to its end, and
// so does any failure a page entry stores. (The door across threads and
// hosts: tests/threads/entry_door_test.cpp.)
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "binding/entries.h"
#include "document/entry_door.h"
#include "fixtures.h"
#include "host/aggregates.h"
#include "host/images.h"
#include "host/module.h"
#include "host/status.h"
#include "writer/svg_dcb.h"

namespace {

using namespace zolhost;
using zolpdsvg::Refusing;
using zolpdsvg::SvgDCB;

// What the stand-in entries do: whether the host notes a refusal while
// they run, and what they answer (or store as the document's failure);
// how often they ran.
bool g_noted_during = false;
int32_t g_derived = kOk;
int g_runs = 0;

void run(DeviceRecord* device) {
  ++g_runs;
  if (g_noted_during) device->refusal = kOtherThread;
  if (auto* dcb = static_cast<SvgDCB*>(device->dcb); dcb != nullptr && g_derived < 0) dcb->writer.outcome.stored = g_derived;
}
int32_t status_entry(DeviceHandle* h) {
  run(h->device_record);
  return g_derived;
}
int32_t opening_entry(DeviceHandle** h, int32_t) {
  run((*h)->device_record);
  return g_derived;
}
int32_t record_entry(DeviceRecord* device) {
  run(device);
  return g_derived;
}
void page_entry(DeviceHandle* h) { run(h->device_record); }
int32_t aggregate_entry(AggregateObject* object) {
  run(object->device);
  return g_derived;
}
int32_t image_entry(ImageRecord* image) {
  if (image->device != nullptr) run(image->device->device_record);
  return g_derived;
}
void* address_entry(AggregateObject* object) {
  run(object->device);
  return object;
}
int32_t end_entry(DeviceRecord* device) {
  run(device);
  return static_cast<SvgDCB*>(device->dcb)->writer.outcome.kept;
}

}  // namespace

// The stand-in end passes the end's door.
template <>
inline constexpr zolpdsvg::Door zolpdsvg::kDoorOf<&end_entry> = zolpdsvg::Door::kEnd;

namespace {

struct Case {
  std::string what;
  bool noted_before;     // a note left by an earlier entry
  bool noted_during;     // the host refused the thread during the entry
  int32_t stored_before; // the document's failure status before the entry
  int32_t derived;       // what the entry answers or stores
  int32_t answer;        // what the caller gets
  int32_t stored;        // the document's failure status after
  int32_t kept;          // the document's kept failure after
};

class EntryRefusal : public zoltest::HostFixture {
 protected:
  EntryRefusal() : dcb_(std::make_unique<SvgDCB>()) {
    mcn_main(host().anchor(), host().process_anchor());
    // Served as an opening is: the door lets its entries pass.
    EXPECT_EQ(zolpdsvg::take_document_identity(env(), &dcb_->writer.outcome), kOk);
    EXPECT_NE(dcb_->writer.outcome.host_identity, 0u);
    record()->dcb = dcb_.get();
  }
  ~EntryRefusal() override { record()->dcb = nullptr; }
  void prepare(const Case& c) {
    record()->refusal = c.noted_before ? kOtherThread : 0;
    dcb_->writer.outcome.stored = c.stored_before;
    dcb_->writer.outcome.kept = 0;
    g_noted_during = c.noted_during;
    g_derived = c.derived;
  }
  std::string kept() const { return status_name(dcb_->writer.outcome.kept); }
  std::unique_ptr<SvgDCB> dcb_;
};

TEST_F(EntryRefusal, AnEntryThatMetARefusalAnswersItAndIsRefusedToItsEnd) {
  const Case cases[] = {
      {"refused during, then out of memory", false, true, 0, kOutOfMemory, kOtherThread, kOtherThread, kOtherThread},
      {"a note of an earlier entry is not this one's", true, false, 0, kOutOfMemory, kOutOfMemory, kOutOfMemory,
       kOutOfMemory},
      {"refused during, yet drawn: something may be missing", false, true, 0, kOk, kOtherThread, 0, kOtherThread},
      {"no document is answered as it is", false, true, 0, kNoDocument, kNoDocument, kNoDocument, 0},
      {"a failure for want of a file keeps its name and is the document's", false, false, 0, kFileIo, kFileIo,
       kFileIo, kFileIo},
      {"memory the document could not get is the document's", false, false, 0, kOutOfMemory, kOutOfMemory,
       kOutOfMemory, kOutOfMemory},
      {"the image writer's failure is the document's", false, false, 0, kImageWriter, kImageWriter, kImageWriter,
       kImageWriter},
      {"a call refused for its arguments is the entry's own", false, false, 0, kUnknownColor, kUnknownColor,
       kUnknownColor, 0},
      {"a request the font list cannot serve is the entry's own", false, false, 0, kFontRequest, kFontRequest,
       kFontRequest, 0},
      {"a refusal a host routine answered", false, false, 0, kOtherThread, kOtherThread, kOtherThread, kOtherThread},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto check = [&](int32_t answered) {
      EXPECT_EQ(std::string(status_name(answered)), status_name(c.answer));
      EXPECT_EQ(std::string(status_name(dcb_->writer.outcome.stored)), status_name(c.stored));
      EXPECT_EQ(kept(), status_name(c.kept));
    };
    prepare(c);
    DeviceHandle* h = handle();
    check(Refusing<&status_entry>::call(h));
    // The opening (the handle's address) and the end (the record itself)
    // find the device the same way; so do an aggregate's routines through
    // its holder, and an image's through the device its begin recorded.
    prepare(c);
    check(Refusing<&opening_entry>::call(&h, 0));
    prepare(c);
    check(Refusing<&record_entry>::call(record()));
    prepare(c);
    AggregateObject holder = make_aggregate_object(record(), nullptr);
    check(Refusing<&aggregate_entry>::call(&holder));
    prepare(c);
    ImageRecord image{};
    image.device = handle();
    check(Refusing<&image_entry>::call(&image));
  }
}

TEST_F(EntryRefusal, APageEntryKeepsTheFailureItStores) {
  const Case cases[] = {
      {"refused during, then out of memory", false, true, 0, kOutOfMemory, 0, kOtherThread, kOtherThread},
      {"a failure stored before the entry stays", false, false, kFontEngine, kFontEngine, 0, kFontEngine, 0},
      {"a note of an earlier entry is not this one's", true, false, 0, kOutOfMemory, 0, kOutOfMemory, kOutOfMemory},
      {"a page drawn whole", false, false, 0, kOk, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    prepare(c);
    Refusing<&page_entry>::call(handle());
    EXPECT_EQ(std::string(status_name(dcb_->writer.outcome.stored)), status_name(c.stored));
    EXPECT_EQ(kept(), status_name(c.kept));
    EXPECT_EQ(record()->refusal, c.noted_during ? kOtherThread : 0);
  }
}

// A document refused to its end: every entry answers its kept failure and
// does not run, but the end, which then delivers nothing and releases it.
TEST_F(EntryRefusal, ADocumentRefusedToItsEndRunsOnlyItsEnd) {
  for (int32_t kept_failure : {kOtherThread, kFileIo, kOutOfMemory}) {
    SCOPED_TRACE(status_name(kept_failure));
    prepare({"", false, false, 0, kOk, 0, 0, 0});
    dcb_->writer.outcome.kept = kept_failure;
    g_runs = 0;
    DeviceHandle* h = handle();
    EXPECT_EQ(Refusing<&status_entry>::call(h), kept_failure);
    Refusing<&page_entry>::call(h);
    AggregateObject holder = make_aggregate_object(record(), nullptr);
    EXPECT_EQ(Refusing<&aggregate_entry>::call(&holder), kept_failure);
    EXPECT_EQ(Refusing<&address_entry>::call(&holder), nullptr);
    EXPECT_EQ(g_runs, 0);
    EXPECT_EQ(Refusing<&end_entry>::call(record()), kept_failure);
    EXPECT_EQ(g_runs, 1) << "the end ran";
  }
}

// The releases of memory the program holds (an aggregate, a colour array,
// a font table) run on a document that holds a failure, so that a program
// that goes on after a failure loses nothing of its pools; every other
// entry answers the failure and does not run.
TEST_F(EntryRefusal, AReleaseRunsOnADocumentThatHoldsAFailure) {
  for (int32_t kept_failure : {kFileIo, kOutOfMemory}) {
    SCOPED_TRACE(status_name(kept_failure));
    prepare({"", false, false, 0, kOk, 0, 0, 0});
    dcb_->writer.outcome.kept = kept_failure;
    AggregateObject holder = make_aggregate_object(record(), nullptr);
    EXPECT_EQ(zolpdsvg::kDeviceEntryVector.yugdfrg(handle(), nullptr), kOk);
    EXPECT_EQ(zolpdsvg::kDeviceEntryVector.yugdfft(handle(), nullptr), kOk);
    EXPECT_EQ(zolpdsvg::kUserAggregateVector.yugufagg(&holder), kAggregateRequest) << "it ran: no aggregate";
    EXPECT_EQ(zolpdsvg::kDeviceEntryVector.yugdqcl(handle(), 1, nullptr), kept_failure) << "a query does not run";
    EXPECT_EQ(kept(), status_name(kept_failure));
  }
}

// A document whose host served its opening under another identity (it was
// handed to another thread and back since) is refused to its end.
TEST_F(EntryRefusal, ADocumentOfAnotherServingIsRefusedToItsEnd) {
  prepare({"", false, false, 0, kOk, 0, 0, 0});
  dcb_->writer.outcome.host_identity += 1;
  g_runs = 0;
  EXPECT_EQ(Refusing<&status_entry>::call(handle()), kOtherThread);
  EXPECT_EQ(kept(), status_name(kOtherThread));
  EXPECT_EQ(g_runs, 0);
  dcb_->writer.outcome.host_identity -= 1;
}

// An entry without a device (an image's size) asks the host once: it
// serves the thread, so the failure keeps its own name.
TEST_F(EntryRefusal, AnEntryWithoutADeviceAsksTheHost) {
  g_derived = kOutOfMemory;
  g_noted_during = false;
  ImageRecord image{};
  EXPECT_EQ(Refusing<&image_entry>::call(&image), kOutOfMemory);
}

}  // namespace
