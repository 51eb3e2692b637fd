// How an entry names the host refusal it met: the refusal the host noted on
// the entry's device during the entry (even one over by the entry's end),
// else the host's refusal now; never a note left from an earlier entry.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "binding/entries.h"
#include "binding/entry_refusal.h"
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
// they run, and what they answer (or store as the document's failure).
bool g_noted_during = false;
int32_t g_derived = kOk;

void run(DeviceRecord* device) {
  if (g_noted_during) device->refusal = kOtherThread;
  if (auto* dcb = static_cast<SvgDCB*>(device->dcb); dcb != nullptr && g_derived < 0) dcb->writer.error = g_derived;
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
int32_t image_entry(ImageRecord*) { return g_derived; }

struct Case {
  std::string what;
  bool noted_before;     // a note left by an earlier entry
  bool noted_during;     // the host refused the thread during the entry
  int32_t stored_before; // the document's failure status before the entry
  int32_t derived;       // what the entry answers or stores
  int32_t answer;        // what the caller gets
  int32_t stored;        // the document's failure status after
};

class EntryRefusal : public zoltest::HostFixture {
 protected:
  EntryRefusal() : dcb_(std::make_unique<SvgDCB>()) {
    mcn_main(host().anchor(), host().process_anchor());
    record()->dcb = dcb_.get();
  }
  ~EntryRefusal() override { record()->dcb = nullptr; }
  void prepare(const Case& c) {
    record()->refusal = c.noted_before ? kOtherThread : 0;
    dcb_->writer.error = c.stored_before;
    g_noted_during = c.noted_during;
    g_derived = c.derived;
  }
  std::unique_ptr<SvgDCB> dcb_;
};

TEST_F(EntryRefusal, AnEntryThatFailsAfterARefusalAnswersIt) {
  const Case cases[] = {
      {"refused during, then out of memory", false, true, 0, kOutOfMemory, kOtherThread, kOtherThread},
      {"a note of an earlier entry is not this one's", true, false, 0, kOutOfMemory, kOutOfMemory, kOutOfMemory},
      {"refused during, yet drawn", false, true, 0, kOk, kOk, 0},
      {"no document is answered as it is", false, true, 0, kNoDocument, kNoDocument, kNoDocument},
      {"a genuine failure keeps its name", false, false, 0, kFileIo, kFileIo, kFileIo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    prepare(c);
    DeviceHandle* h = handle();
    EXPECT_EQ(std::string(status_name(Refusing<&status_entry>::call(h))), status_name(c.answer));
    EXPECT_EQ(std::string(status_name(dcb_->writer.error)), status_name(c.stored));
    // The opening (the handle's address) and the end (the record itself)
    // find the device the same way.
    prepare(c);
    EXPECT_EQ(std::string(status_name(Refusing<&opening_entry>::call(&h, 0))), status_name(c.answer));
    prepare(c);
    EXPECT_EQ(std::string(status_name(Refusing<&record_entry>::call(record()))), status_name(c.answer));
    // An aggregate's routines find it through the holder.
    prepare(c);
    AggregateObject holder = make_aggregate_object(record(), nullptr);
    EXPECT_EQ(std::string(status_name(Refusing<&aggregate_entry>::call(&holder))), status_name(c.answer));
  }
}

TEST_F(EntryRefusal, APageEntryStoresTheRefusalItMet) {
  const Case cases[] = {
      {"refused during, then out of memory", false, true, 0, kOutOfMemory, 0, kOtherThread},
      {"a failure stored before the entry stays", false, true, kFontEngine, kFontEngine, 0, kFontEngine},
      {"a note of an earlier entry is not this one's", true, false, 0, kOutOfMemory, 0, kOutOfMemory},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    prepare(c);
    Refusing<&page_entry>::call(handle());
    EXPECT_EQ(std::string(status_name(dcb_->writer.error)), status_name(c.stored));
    EXPECT_EQ(record()->refusal, c.noted_during ? kOtherThread : 0);
  }
}

// An entry without a device (an image's size) asks the host once: it
// serves the thread, so the failure keeps its own name.
TEST_F(EntryRefusal, AnEntryWithoutADeviceAsksTheHost) {
  g_derived = kOutOfMemory;
  ImageRecord image{};
  EXPECT_EQ(Refusing<&image_entry>::call(&image), kOutOfMemory);
}

}  // namespace
