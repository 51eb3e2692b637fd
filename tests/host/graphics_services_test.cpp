// The substitute host's control blocks, catalog members, character
// services and session chain, as the module relies on them.
#include <cstring>
#include <string>

#include "fixtures.h"
#include "host/characters.h"
#include "host/session.h"
#include "host_catalog.h"
#include "host_control_blocks.h"
#include "temp_folder.h"

namespace zoltest {
namespace {

using namespace zolhost;

// Checks the host's services the way the module uses them: a test fetches a routine from its
// service slot, calls it, and compares the answer with the state the host itself holds. The
// catalog is pointed at a temporary folder before a test body runs, so members are written and
// read there. In the control block tests a handle comes first, then a slot, then the name and the
// record kept under it. The text tests switch the session's encoding and expect the character
// walker and the multi-byte flag to follow.
class GraphicsServicesTest : public HostFixture {
 protected:
  GraphicsServicesTest() { host().catalog().set_folder(folder_); }
  template <typename Fn>
  Fn* routine(ServiceSlot at) {
    // The cast is unchecked: Fn has to be the function type belonging to that slot, or the call
    // passes its arguments wrongly.
    return reinterpret_cast<Fn*>(host().service(at));
  }
  // The name goes into the request without a terminator, its length apart, and nothing here checks
  // that it fits. The handle stays null unless the service sets it, so callers look at status
  // first.
  void* open(const char* name, int32_t access, int32_t* status) {
    CatalogOpenRequest request{};
    request.name_length = static_cast<int16_t>(std::strlen(name));
    std::memcpy(request.name, name, std::strlen(name));
    std::memcpy(request.type, "DATA    ", 8);
    request.access = access;
    void* handle = nullptr;
    *status = routine<xhoopen_fn>(kService_xhoopen)(0, &request, &handle);
    return handle;
  }
  // Must stay ahead of folder_, which is initialised from it; both are ready when the constructor
  // body runs.
  TempFolder temp_{"zolhostcat"};
  std::string folder_ = temp_.path();
};

TEST_F(GraphicsServicesTest, LookUpSearchesParentsAndReportsTheOwner) {
  ControlBlocks& cb = host().control_blocks();
  EXPECT_EQ(host().anchor()->control_block_anchors[kDefaultControlBlockAnchor], cb.default_anchor());
  EXPECT_EQ(cb.default_anchor()->parent, cb.root());
  int marker = 0;
  const int32_t slot = cb.name_record(cb.root(), "ROOTREC", &marker);
  ASSERT_GE(slot, 0);
  EXPECT_NE(slot >> 16, 0);  // never a plain index

  auto xytngl = routine<xytngl_fn>(kService_xytngl);
  int32_t found = -1;
  // Starts as a real anchor, so the null expected below can only have been written by the service.
  ControlBlockAnchor* owner = cb.default_anchor();
  EXPECT_EQ(xytngl(cb.root(), 0, "ROOTREC", 7, &found, &owner), kOk);
  EXPECT_EQ(found, slot);
  EXPECT_EQ(owner, nullptr);  // found on the anchor asked
  EXPECT_EQ(xytngl(cb.default_anchor(), 0, "ROOTREC", 7, &found, &owner), kOk);
  EXPECT_EQ(owner, cb.root());
  // A slot packs two numbers, the table in the upper 16 bits and the entry in the lower 16:
  // 0x00020005 would mean token_tables[2][5].
  EXPECT_EQ(cb.root()->token_tables[found >> 16][found & 0xFFFF], &marker);
  EXPECT_EQ(xytngl(cb.root(), 0, kTokenPlotr, 11, &found, &owner), kTokenNotFound);  // parents only
  // The root, parent of the anchor asked, does hold ROOTREC, so this fails on the name alone: a
  // six-character beginning is no match.
  EXPECT_EQ(xytngl(cb.default_anchor(), 0, "ROOTRE", 6, &found, &owner), kTokenNotFound);

  // xytngp answers the object the host set for a token.
  int object = 0;
  cb.set_token_object(cb.root(), "ROOTREC", &object);
  void* token = nullptr;
  // The object was set on the root but is asked for on the default anchor, so this service has to
  // climb to the parent too.
  EXPECT_EQ(routine<xytngp_fn>(kService_xytngp)(cb.default_anchor(), 2, "ROOTREC", 7, &token, 0), kOk);
  EXPECT_EQ(token, &object);
}

TEST_F(GraphicsServicesTest, SlotsNeedARegistrationAndCleanUpsRunOnce) {
  ControlBlocks& cb = host().control_blocks();
  int32_t slot = -1;
  // No registration gave out the handle 12345, so no slot is granted for it.
  EXPECT_EQ(routine<wtrscrt_fn>(kService_wtrscrt)(cb.root(), &slot, 0, 12345), kControlBlockRequest);

  // The cleanup is passed as a plain function pointer, which a lambda with captures cannot become,
  // so it reports through statics. They outlive the test body and are reset for a repeated run in
  // the same process.
  static int calls = 0;
  static ControlBlockAnchor* seen_anchor = nullptr;
  static int32_t seen_slot = -1;
  calls = 0;
  CleanupRoutine cleanup = [](ControlBlockAnchor* anchor, int32_t s) {
    ++calls;
    seen_anchor = anchor;
    seen_slot = s;
    return anchor;
  };
  int64_t handle = 0;
  // The order matters: vir2g turns the routine into a handle, wtrscrt needs that handle to grant a
  // slot, and only then can the slot be named and filled.
  ASSERT_EQ(routine<vir2g_fn>(kService_vir2g)(reinterpret_cast<void*>(cleanup), &handle, cb.root(),
                                               host().process_anchor()),
            kOk);
  ASSERT_EQ(routine<wtrscrt_fn>(kService_wtrscrt)(cb.root(), &slot, 0, handle), kOk);
  ASSERT_EQ(routine<xytnsl_fn>(kService_xytnsl)(cb.root(), 1, "MINE", 4, slot, 0), kOk);
  int record = 0;
  ASSERT_EQ(routine<wtrsset_fn>(kService_wtrsset)(cb.root(), slot, &record), kOk);
  // The neighbouring slot was never granted, so storing into it is refused.
  EXPECT_EQ(routine<wtrsset_fn>(kService_wtrsset)(cb.root(), slot + 1, &record), kControlBlockRequest);

  // Answers how many cleanups ran. The name and the record go with the slot, so a second run has
  // nothing left to call.
  EXPECT_EQ(host().run_cleanups(), 1);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen_anchor, cb.root());
  EXPECT_EQ(seen_slot, slot);
  EXPECT_EQ(cb.find(cb.root(), "MINE", nullptr, nullptr), kTokenNotFound);
  EXPECT_EQ(cb.record(cb.root(), slot), nullptr);
  EXPECT_EQ(host().run_cleanups(), 0);
}

TEST_F(GraphicsServicesTest, CatalogReadsAreBoundedByTheRoomGiven) {
  int32_t status = 0;
  void* w = open("long", kCatalogWrite, &status);
  ASSERT_EQ(status, kOk);
  std::string record(300, 'r');
  CatalogRecordRequest write{};
  write.buffer = record.data();
  write.length = 300;
  write.tag = 7;
  EXPECT_EQ(routine<xhowrit_fn>(kService_xhowrit)(w, &write), kOk);
  EXPECT_EQ(routine<xhoclos_fn>(kService_xhoclos)(w, 0), kOk);

  void* r = open("LONG", kCatalogRead, &status);  // names are not case-sensitive
  ASSERT_EQ(status, kOk);
  char buffer[260];
  // The buffer is four bytes longer than the room offered, and the dots show any overrun. Offsets
  // 250 to 259 must hold the last six bytes delivered and four untouched dots.
  std::memset(buffer, '.', sizeof buffer);
  CatalogRecordRequest read{};
  read.buffer = buffer;
  read.length = 256;
  EXPECT_EQ(routine<xhoread_fn>(kService_xhoread)(r, &read), kOk);
  EXPECT_EQ(read.length, 256);
  EXPECT_EQ(read.tag, 7);
  EXPECT_EQ(std::string(buffer + 250, 10), "rrrrrr....");
  // The 44 bytes cut from the 300-byte record are dropped: the next read meets the end of the
  // member, not the rest of the record.
  EXPECT_EQ(routine<xhoread_fn>(kService_xhoread)(r, &read), kMemberEnd);
  // A whole-member read must fit the room it is given.
  read.length = 299;
  EXPECT_LT(routine<xlmread_fn>(kService_xlmread)(r, &read), 0);
  EXPECT_EQ(routine<xhoclos_fn>(kService_xhoclos)(r, 0), kOk);
  EXPECT_EQ(host().catalog().open_members(), 0u);

  open("ABSENT", kCatalogRead, &status);
  EXPECT_EQ(status, kMemberNotFound);
  open("A/B", kCatalogWrite, &status);
  EXPECT_EQ(status, kCatalogRequest);
}

TEST_F(GraphicsServicesTest, CharacterWalkerMeasuresUtf8Characters) {
  struct Case {
    const char* name;
    std::string text;
    int32_t offset;
    int32_t length;
  };
  // Any byte of a character answers the whole character's length: offset 2 in E2 82 AC is its last
  // byte, and the answer is 3. A byte that belongs to no complete character counts as 1, and an
  // offset just past the text as 0.
  const Case cases[] = {
      {"ascii", "ab", 1, 1},
      {"two-byte lead", "a\xC3\xA9", 1, 2},
      {"two-byte continuation", "a\xC3\xA9", 2, 2},
      {"three bytes", "\xE2\x82\xAC", 2, 3},
      {"four bytes", "\xF0\x9F\x98\x80", 3, 4},
      {"stray continuation", "a\xA9", 1, 1},
      {"cut at the end", "a\xE2\x82", 1, 1},
      {"outside", "ab", 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CharacterWalker walker{};
    walker.length = walker.walk_length = static_cast<int16_t>(c.text.size());
    walker.text = reinterpret_cast<const uint8_t*>(c.text.data());
    EXPECT_EQ(routine<wzsxoff_fn>(kService_wzsxoff)(&walker, c.offset), c.length);
    EXPECT_EQ(walker.last_offset, c.offset);
    EXPECT_EQ(walker.last_length, c.length);
  }
  // The bytes C3 A9 are one character in UTF-8 but two in Latin-1, so the same kind of call now
  // answers 1.
  host().set_session_encoding(kEncodingLatin1);
  CharacterWalker walker{};
  walker.length = walker.walk_length = 2;
  walker.text = reinterpret_cast<const uint8_t*>("\xC3\xA9");
  EXPECT_EQ(routine<wzsxoff_fn>(kService_wzsxoff)(&walker, 0), 1);
}

TEST_F(GraphicsServicesTest, CharacterTypesTellSingleByteEncodings) {
  struct Case {
    int32_t encoding;
    int32_t status;
    int32_t multi_byte;
  };
  // The last two cases lie just outside the range of encodings. They still set multi_byte to 1, so
  // a caller that ignores the status treats the text as multi-byte.
  const Case cases[] = {{kEncodingUtf8, kOk, 1},
                        {kEncodingLatin1, kOk, 0},
                        {kEncodingRightToLeftA, kOk, 0},
                        {kEncodingRightToLeftB, kOk, 0},
                        {-1, kNotProvided, 1},
                        {kEncodingDescriptorCount, kNotProvided, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoding);
    CharacterTypeInformation info{9, 9, 9};
    // Only the address of kind is passed, yet multi_byte is filled as well, so the routine relies
    // on how the structure is laid out.
    EXPECT_EQ(routine<wztxtyp_fn>(kService_wztxtyp)(c.encoding, &info.kind), c.status);
    EXPECT_EQ(info.multi_byte, c.multi_byte);
  }
  // The session's multi-byte flag follows its encoding.
  host().set_session_encoding(kEncodingLatin1);
  EXPECT_EQ(host().anchor()->conversion_settings->text_settings->flags & 0xFF, 0);
  host().set_session_encoding(kEncodingUtf8);
  EXPECT_NE(host().anchor()->conversion_settings->text_settings->flags & 0xFF, 0);
}

TEST_F(GraphicsServicesTest, SessionChainLeadsToTheBidirectionalSwitch) {
  EXPECT_EQ(env()->context_chain, nullptr);
  task().set_bidirectional(true);
  // Walk the chain as its readers do: the first context with settings.
  auto walk = [](void* chain) -> const SessionSettings* {
    // Only the context and the settings are tested for null, so each context in the chain needs
    // its link, profile and holder.
    for (auto* ctx = static_cast<SessionContext*>(chain); ctx != nullptr; ctx = ctx->link->next)
      if (const SessionSettings* s = ctx->link->profile->holder->settings) return s;
    return nullptr;
  };
  const SessionSettings* settings = walk(env()->context_chain);
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->bidirectional, 1);
  // The first context carries no settings, so a reader that stops there misses the switch.
  EXPECT_EQ(static_cast<SessionContext*>(env()->context_chain)->link->profile->holder->settings, nullptr);
  task().set_bidirectional(false);
  // Switching off leaves the settings in the chain with a 0 in them.
  EXPECT_EQ(walk(env()->context_chain)->bidirectional, 0);
}

TEST_F(GraphicsServicesTest, TextOptionsByName) {
  auto xoptcgt = routine<xoptcgt_fn>(kService_xoptcgt);
  int32_t length = -1;
  EXPECT_EQ(xoptcgt("DEVICE", &length), nullptr);
  EXPECT_EQ(length, 0);
  // Set, read and cleared in three different spellings: case does not matter in an option's name.
  host().set_text_option("Device", "PNG");
  EXPECT_STREQ(xoptcgt("device", &length), "PNG");
  EXPECT_EQ(length, 3);
  host().clear_text_option("DEVICE");
  EXPECT_EQ(xoptcgt("DEVICE", &length), nullptr);
}

}  // namespace
}  // namespace zoltest
