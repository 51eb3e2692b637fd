// The options catalog reader: member reads into new buffers, the picture's
// options block, the device name option and private copies of the block.
#include <cstring>
#include <string>

#include "binding/graphics_blocks.h"
#include "binding/options_catalog.h"
#include "binding/pool_memory.h"
#include "binding/translate_tables.h"
#include "graphics_fixture.h"

namespace zoltest {
namespace {

using namespace zolhost;

class OptionsCatalogTest : public GraphicsFixture {
 protected:
  // A member handle opened through the host's own routine.
  void* open_member(const char* name, int32_t access) {
    // The request starts out all zero and the name is copied without its terminator, so
    // name_length alone tells the host where the name ends. The name must fit the request's field,
    // as only its own length bounds the copy.
    CatalogOpenRequest request{};
    request.name_length = static_cast<int16_t>(std::strlen(name));
    std::memcpy(request.name, name, std::strlen(name));
    std::memcpy(request.type, kTranslateTableType, 8);
    request.access = access;
    void* handle = nullptr;
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    // After a failed open the caller still gets the handle, null unless the routine stored one.
    EXPECT_EQ(routine<xhoopen_fn>(kService_xhoopen)(0, &request, &handle), kOk);
    return handle;
  }
  void close_member(void* handle) { EXPECT_EQ(routine<xhoclos_fn>(kService_xhoclos)(handle, 0), kOk); }

  // Releases a caller-owned block made by the reader.
  void release_copy(GraphicsOptions* block) {
    // The buffers hang off the block, so they go first; once the block is freed, their pointers
    // can no longer be read from it.
    zolpdsvg::release_owned_buffers(block, host().general_pool().object());
    zolpdsvg::free_block(host().general_pool().object(), block);
  }
};

// The field is eight bytes padded with blanks, with no terminator to rely on. The length is
// therefore given, and expected values must include the blanks: "PNG" compares as "PNG     ".
std::string device_name(const GraphicsOptions* block) { return std::string(block->device_name, 8); }

TEST_F(OptionsCatalogTest, MemberIsReadIntoANewBuffer) {
  uint8_t table[256];
  // Each byte maps to its complement, 0 to 255 and 1 to 254, so all 256 values differ and a
  // shifted or short read cannot compare equal.
  for (int b = 0; b < 256; ++b) table[b] = static_cast<uint8_t>(255 - b);
  ASSERT_EQ(zolpdsvg::zputttb("OPTIONS ", table, nullptr), 0);

  void* buffer = nullptr;
  int16_t size = 0;
  // The count is taken first to show that a null handle is a success that allocates nothing, not
  // even a buffer that is freed again.
  const int64_t before = host().general_pool().allocations();
  EXPECT_EQ(zolpdsvg::ggzrd2(nullptr, &buffer, &size), 0);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(host().general_pool().allocations(), before);

  void* member = open_member("OPTIONS", kCatalogRead);
  // The size goes both ways: the bytes wanted go in, the bytes read come out. A failed read sets
  // it to 0, as the next test shows.
  size = 256;
  EXPECT_EQ(zolpdsvg::ggzrd2(member, &buffer, &size), 0);
  close_member(member);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(size, 256);
  EXPECT_EQ(std::memcmp(buffer, table, 256), 0);
  // The buffer belongs to the caller, who returns it to the general pool; nothing_held() would
  // fail otherwise.
  zolpdsvg::free_block(host().general_pool().object(), buffer);
  EXPECT_TRUE(nothing_held());
}

TEST_F(OptionsCatalogTest, FailedReadAdjustsTheReadLimitLogsAndFreesItsBuffer) {
  struct Case {
    int32_t limit;
    uint8_t flags;
    int32_t expected;
  };
  // A failed read raises a limit below 1012 to 1012, so 500 becomes 1012 while 1012 and 2000 stay.
  // The reset flag overrides this and leaves 0, even from 500.
  const Case cases[] = {{500, 0, 1012}, {2000, 0, 2000}, {500, kResetReadLimit, 0}, {1012, 0, 1012}};
  // The reader adjusts the limit in this shared block, which lives through all the cases until the
  // cleanups run. Each case must therefore set both the limit and the flags anew.
  GraphicsOptions* shared = zolpdsvg::getgzcom(0);
  ASSERT_NE(shared, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    shared->read_limit = c.limit;
    shared->page_flags = c.flags;
    // Without this, messages from earlier cases would add to the count of one checked below.
    host().messages().clear();
    void* member = open_member("UNREAD", kCatalogWrite);  // not readable
    void* buffer = nullptr;
    int16_t size = 64;
    EXPECT_EQ(zolpdsvg::ggzrd2(member, &buffer, &size), 1);
    close_member(member);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(shared->read_limit, c.expected);
    ASSERT_EQ(host().messages().size(), 1u);
    EXPECT_EQ(host().messages()[0].component, 228);
    EXPECT_EQ(host().messages()[0].number, 1);
    // The shared block is still alive here and does not count in this pool, so anything above 0
    // would be the read buffer left behind.
    EXPECT_EQ(host().general_pool().live_blocks(), 0);
  }
  host().run_cleanups();
  EXPECT_TRUE(nothing_held());
}

TEST_F(OptionsCatalogTest, PictureOptionsAreLinkedOnlyWhenTheLibraryHasNone) {
  GsublibRecord* gsublib = blocks().install_gsublib(kTokenGcbGsublib);
  // Given no library record, the call still reaches the installed one and fills its empty options
  // link.
  GraphicsOptions* shared = zolpdsvg::ggzge_t(nullptr, nullptr);
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(blocks().plotr()->options, shared);
  EXPECT_EQ(gsublib->options, shared);

  GraphicsOptions other{};
  gsublib->options = &other;
  // A link that is already set is left alone, yet the caller still gets the shared block and not
  // the linked one.
  EXPECT_EQ(zolpdsvg::ggzge_t(gsublib, nullptr), shared);
  EXPECT_EQ(gsublib->options, &other);

  // Without this name the shared block cannot be reached. The call then returns null and does not
  // fall back on the block linked from the library record.
  blocks().remove_name(blocks().default_anchor(), kTokenPlotr);
  EXPECT_EQ(zolpdsvg::ggzge_t(gsublib, nullptr), nullptr);
  host().run_cleanups();
  EXPECT_EQ(gsublib->options, &other);  // not the released block
  EXPECT_TRUE(nothing_held());
}

TEST_F(OptionsCatalogTest, DeviceNameComesFromTheDeviceOption) {
  struct Case {
    const char* value;  // null: the option is not set
    const char* name;
  };
  // Names are padded or cut to eight characters: "PNG" gains five blanks and "ABCDEFGHIJ" loses
  // its last two. An unset option and an empty one both give eight blanks.
  const Case cases[] = {{"PNG", "PNG     "}, {"ABCDEFGHIJ", "ABCDEFGH"}, {nullptr, "        "}, {"", "        "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The option is set in lower case and cleared in upper case. Both spellings must reach the
    // same option, or the null case would still find "ABCDEFGHIJ".
    if (c.value != nullptr)
      host().set_text_option("device", c.value);
    else
      host().clear_text_option("DEVICE");
    // No block cached: the shared block is made and named.
    GraphicsOptions* shared = zolpdsvg::ggzread(nullptr);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(device_name(shared), c.name);
    EXPECT_EQ(shared->anchor, blocks().root());
    // A block is cached: the caller gets a new one of its own.
    blocks().plotr()->options = shared;
    GraphicsOptions* own = zolpdsvg::ggzread(nullptr);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, shared);
    EXPECT_EQ(device_name(own), c.name);
    EXPECT_EQ(own->level, 0);  // no defaults
    release_copy(own);
    // Exactly one cleanup runs, the shared block's; the caller's own block registers none. The
    // next case relies on the cached link being gone after it.
    EXPECT_EQ(host().run_cleanups(), 1);
    EXPECT_TRUE(nothing_held());
  }
}

TEST_F(OptionsCatalogTest, PrivateCopyTakesValuesAndDuplicatesOwnedBuffers) {
  GraphicsOptions* shared = zolpdsvg::getgzcom(0);
  ASSERT_NE(shared, nullptr);
  Pool& heap = host().general_pool();
  auto* bytes = reinterpret_cast<uint8_t*>(shared);
  std::memcpy(shared->device_name, "SVG     ", 8);
  // A text of length 3 with stale characters after it.
  const int16_t three = 3;
  std::memcpy(bytes + 0x55A, &three, 2);
  std::memcpy(bytes + 0x55C, "abcZZ", 5);
  const int16_t marker = 77;
  // A non-zero mark in a field the copy must leave at zero. On a little-endian host the 77 lands
  // in the first byte, which is the one checked below.
  std::memcpy(bytes + 0x264, &marker, 2);
  shared->delivery_anchor = blocks().default_anchor();
  bytes[0x0B0] = 0x5A;
  // Each buffer stored from here on belongs to the shared block, and the cleanups at the end
  // release it with the block.
  shared->length_980 = 4;
  shared->buffer_980 = heap.allocate(4, kAllocZeroed);
  std::memcpy(shared->buffer_980, "data", 4);
  // The length leaves out the terminator: 5 characters in a 6-byte buffer. The copy must bring the
  // terminator along for the string comparison below to hold.
  shared->text_length = 5;
  shared->text = static_cast<char*>(heap.allocate(6, kAllocZeroed));
  std::memcpy(shared->text, "hello", 6);
  // This counts entries, not bytes: 2 entries fill the 16-byte buffer, 8 bytes each.
  shared->list_count = 2;
  shared->list = heap.allocate(16, kAllocZeroed);
  std::memset(shared->list, 0x11, 16);
  shared->length_090 = 3;
  shared->buffer_090 = heap.allocate(3, kAllocZeroed);
  std::memcpy(shared->buffer_090, "xyz", 3);
  shared->length_df0 = 9;
  shared->buffer_df0 = heap.allocate(9, kAllocZeroed);

  GraphicsOptions* copy = zolpdsvg::localgzcom();
  ASSERT_NE(copy, nullptr);
  const auto* out = reinterpret_cast<const uint8_t*>(copy);
  EXPECT_EQ(device_name(copy), "SVG     ");
  // The test never sets this field, so the value is one of the defaults.
  EXPECT_EQ(std::memcmp(out + 0x150, "8.00    ", 8), 0);
  EXPECT_EQ(std::memcmp(out + 0x55A, &three, 2), 0);
  // Only the first three characters count; the stale "ZZ" comes out as zeros.
  EXPECT_EQ(std::memcmp(out + 0x55C, "abc\0\0", 5), 0);
  EXPECT_EQ(out[0x264], 0);
  EXPECT_EQ(out[0x0B0], 0);
  EXPECT_EQ(copy->delivery_anchor, nullptr);
  EXPECT_EQ(copy->anchor, nullptr);
  EXPECT_EQ(copy->page_flags, shared->page_flags);

  ASSERT_NE(copy->buffer_980, nullptr);
  // The copy needs buffers of its own, since both blocks are released below and a shared buffer
  // would be freed twice.
  EXPECT_NE(copy->buffer_980, shared->buffer_980);
  EXPECT_EQ(std::memcmp(copy->buffer_980, "data", 4), 0);
  ASSERT_NE(copy->text, nullptr);
  EXPECT_STREQ(copy->text, "hello");
  ASSERT_NE(copy->list, nullptr);
  EXPECT_EQ(std::memcmp(copy->list, shared->list, 16), 0);
  ASSERT_NE(copy->buffer_090, nullptr);
  EXPECT_EQ(std::memcmp(copy->buffer_090, "xyz", 3), 0);
  EXPECT_EQ(copy->buffer_990, nullptr);
  // No buffer at 0xDF0, and so no length for one.
  EXPECT_EQ(copy->buffer_df0, nullptr);
  EXPECT_EQ(copy->length_df0, 0);

  release_copy(copy);
  host().run_cleanups();
  EXPECT_TRUE(nothing_held());
}

TEST_F(OptionsCatalogTest, PrivateCopyDeviceNameAndMissingSource) {
  host().set_text_option("DEVICE", "PNG");
  // A blank device name in the shared block takes the option.
  GraphicsOptions* copy = zolpdsvg::localgzcom();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(device_name(copy), "PNG     ");
  release_copy(copy);
  // Releases the shared block, so that the next call has to make one and runs into the replaced
  // service.
  host().run_cleanups();

  // No shared block can be made: the copy gets the defaults.
  host().set_service(kService_vir2g, reinterpret_cast<void*>(+[](void*, int64_t*, ControlBlockAnchor*, void*) {
                       return kNotProvided;
                     }));
  copy = zolpdsvg::localgzcom();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(device_name(copy), "PNG     ");
  EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(copy) + 0x1C8, "ZOLWTR  ", 8), 0);
  EXPECT_EQ(copy->anchor, nullptr);
  release_copy(copy);
  // No cleanups are run first: no shared block was made, and the copy was the caller's to release.
  EXPECT_TRUE(nothing_held());
}

TEST_F(OptionsCatalogTest, PrivateCopyEndsTheTaskWhenABufferCannotBeCopied) {
  GraphicsOptions* shared = zolpdsvg::getgzcom(0);
  ASSERT_NE(shared, nullptr);
  shared->length_980 = 4;
  shared->buffer_980 = host().general_pool().allocate(4, kAllocZeroed);
  host().general_pool().fail_allocation(2);  // the copy itself, then its first buffer
  // The lambda can only return 0 or -1, so 1016 shows that localgzcom never returned and the task
  // ended inside it.
  EXPECT_EQ(boundary([] { return zolpdsvg::localgzcom() == nullptr ? 0 : -1; }), 1016);
  EXPECT_TRUE(exited());
  // A count of 2 would mean that the half-made copy was left behind when the task ended.
  EXPECT_EQ(host().general_pool().live_blocks(), 1);  // only the shared block's buffer
  host().run_cleanups();
  EXPECT_TRUE(nothing_held());
}

}  // namespace
}  // namespace zoltest
