// The engine's memory and file stream on host services, and the C library
// services an engine build may take from the module.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "case_names.h"
#include "failure_sweep.h"
#include "font_fixture.h"
#include "fonts/engine_host.h"

namespace zoltest {
namespace {

using zolhost::HostFile;

// What the host's file routines were asked, through spies laid over a
// handle's routine tables and over yxpos2b, yxrasgn and yxrdasg.
struct FileSpy {
  std::vector<std::string> calls;
  // The length each read asked for, noted before the host's routine can overwrite it with the
  // length delivered.
  std::vector<int64_t> asked;
  // The open file's own tables and the host's own services, kept so that each spy can pass its
  // call on. The two tables are filled by spy_on_file, the four services by the fixture's
  // constructor.
  void* const* file_routines = nullptr;
  void* const* handle_routines = nullptr;
  void* pos2b = nullptr;
  void* rasgn = nullptr;
  void* rdasg = nullptr;
  void* rinfo = nullptr;
  // Both counts go up before the call is passed on, so an attempt that fails counts too.
  int assigned = 0;
  int released = 0;
  // Makes spy_rinfo report a file size of -1.
  bool unknown_size = false;
};
// The host calls these routines as plain functions, with no place for a context pointer, so the
// spies reach the running test's record through this global.
FileSpy* g_spy = nullptr;

// F must be the signature of the routine at that position, since the table holds untyped pointers
// and the cast checks nothing.
template <typename F>
F original(void* const* table, int position) {
  return reinterpret_cast<F>(table[position]);
}

int32_t spy_mark(void* object, void* buffer) {
  g_spy->calls.push_back("mark");
  return original<zolhost::FileMark>(g_spy->file_routines, zolhost::kFileMarkRoutine)(object, buffer);
}
int32_t spy_restore(void* object, void* record) {
  g_spy->calls.push_back("restore");
  return original<zolhost::FileRestore>(g_spy->file_routines, zolhost::kFileRestoreRoutine)(object, record);
}
int32_t spy_seek(void* object, double position, void* buffer) {
  g_spy->calls.push_back("seek " + std::to_string(static_cast<long long>(position)));
  return original<zolhost::FileSeek>(g_spy->file_routines, zolhost::kFileSeekRoutine)(object, position, buffer);
}
// `length` carries the request in and the result out, so it is recorded before the call and not
// after it.
int32_t spy_object_read(void* object, uint8_t** data, int64_t* length, uint8_t* flag) {
  g_spy->calls.push_back("read");
  g_spy->asked.push_back(*length);
  return original<zolhost::FileRead>(g_spy->file_routines, zolhost::kFileReadRoutine)(object, data, length, flag);
}
int32_t spy_handle_read(void* handle, uint8_t** data, int64_t* length, uint8_t* flag) {
  g_spy->calls.push_back("read by handle");
  g_spy->asked.push_back(*length);
  return original<zolhost::FileRead>(g_spy->handle_routines, zolhost::kHandleReadRoutine)(handle, data, length, flag);
}
// This one stands in for a host service, not a table routine, so it forwards to the pointer saved
// from the host.
int32_t spy_pos2b(HostFile* handle, double* position, void* buffer) {
  g_spy->calls.push_back("pos2b");
  return reinterpret_cast<zolhost::yxpos2b_fn*>(g_spy->pos2b)(handle, position, buffer);
}
int32_t spy_rasgn(char* reference, zolhost::TaskEnvironment* task, const char* engine, const char* name,
                  int32_t length, int32_t zero) {
  ++g_spy->assigned;
  return reinterpret_cast<zolhost::yxrasgn_fn*>(g_spy->rasgn)(reference, task, engine, name, length, zero);
}
int32_t spy_rdasg(const char* reference, zolhost::TaskEnvironment* task) {
  ++g_spy->released;
  return reinterpret_cast<zolhost::yxrdasg_fn*>(g_spy->rdasg)(reference, task);
}
// The real routine runs first and fills the whole record; only then is the size overwritten, so
// the other fields stay genuine.
int32_t spy_rinfo(HostFile* handle, const char* reference, zolhost::TaskEnvironment* task, int32_t record_length,
                  int64_t query, zolhost::FileInformation* information) {
  const int32_t status =
      reinterpret_cast<zolhost::yxrinfo_fn*>(g_spy->rinfo)(handle, reference, task, record_length, query, information);
  if (g_spy->unknown_size) information->file_size = -1;
  return status;
}

// Each spy sits at the position of the routine it replaces: read at 1, mark at 3, restore at 4,
// seek at 5. Position 2 is not spied on, and spy_on_file fills it from the real table. Position 0
// stays null, so a call through it would crash.
void* kSpyFileTable[6] = {nullptr,
                          reinterpret_cast<void*>(&spy_object_read),
                          nullptr,
                          reinterpret_cast<void*>(&spy_mark),
                          reinterpret_cast<void*>(&spy_restore),
                          reinterpret_cast<void*>(&spy_seek)};
// Only the read at position 5 is replaced. The other positions are null, so nothing else may be
// called through this table while it is in place.
void* kSpyHandleTable[7] = {nullptr, nullptr, nullptr, nullptr, nullptr, reinterpret_cast<void*>(&spy_handle_read),
                            nullptr};

// Fixture with one engine memory object and one unopened stream that uses it. The service spies
// are in place from the start; the table spies need an open file, so a test adds them with
// spy_on_file after the open.
class EngineHost : public FontFixture {
 protected:
  EngineHost() {
    g_spy = &spy_;
    // The real services are fetched before any is replaced. The other way round a spy would save
    // its own address and call itself without end.
    spy_.pos2b = host().service(zolhost::kService_yxpos2b);
    spy_.rasgn = host().service(zolhost::kService_yxrasgn);
    spy_.rdasg = host().service(zolhost::kService_yxrdasg);
    spy_.rinfo = host().service(zolhost::kService_yxrinfo);
    host().set_service(zolhost::kService_yxpos2b, reinterpret_cast<void*>(&spy_pos2b));
    host().set_service(zolhost::kService_yxrasgn, reinterpret_cast<void*>(&spy_rasgn));
    host().set_service(zolhost::kService_yxrdasg, reinterpret_cast<void*>(&spy_rdasg));
    host().set_service(zolhost::kService_yxrinfo, reinterpret_cast<void*>(&spy_rinfo));
    memory_ = zolpdsvg::FT_New_Memory(env());
    // FT_Stream_Open takes its memory from the stream and answers 64 without it.
    stream_.memory = memory_;
  }
  ~EngineHost() override {
    // A test that has already released the object sets memory_ to null, so this call must accept
    // null. The global is cleared last, because a spied service may still run during the release.
    zolpdsvg::FT_Done_Memory(memory_);
    g_spy = nullptr;
  }

  zolpdsvg::FontMemoryHandle* handle() { return zolpdsvg::font_memory_handle(memory_); }
  // Takes the first named pool, so it may be called only while a memory object exists.
  zolhost::Pool* memory_pool() { return host().named_pools().front().get(); }
  // Valid only between a successful open and the close, which sets the descriptor to null.
  HostFile* file() { return static_cast<zolpdsvg::FontStreamBlock*>(stream_.descriptor.pointer)->file; }
  // Lays the spies over the open file's routine tables.
  void spy_on_file() {
    // The real tables are saved before the handle is pointed at the spies, so this must run once
    // for each open file; a second run would save the spy tables as the originals.
    spy_.file_routines = file()->routines;
    spy_.handle_routines = file()->handle_routines;
    kSpyFileTable[2] = spy_.file_routines[2];
    file()->routines = kSpyFileTable;
    // A null handle table is left null: the code under test then reads through the file table, and
    // a spy table here would change the path it takes.
    if (file()->handle_routines != nullptr) file()->handle_routines = kSpyHandleTable;
    // Forgets whatever the open itself called, so that the lists hold only what the test's own
    // reads cause.
    spy_.calls.clear();
    spy_.asked.clear();
  }
  std::vector<uint8_t> read(unsigned long offset, unsigned long count) {
    // The 16 extra bytes give an overrun somewhere to land. The first of them is checked, then the
    // result is cut to the count the stream reported, so a short read shows as a short vector.
    std::vector<uint8_t> bytes(count + 16, 0xEE);
    const unsigned long n = zolpdsvg::ft_ansi_stream_io(&stream_, offset, bytes.data(), count);
    EXPECT_EQ(bytes[count], 0xEE);  // nothing written past the count
    bytes.resize(n);
    return bytes;
  }

  FileSpy spy_;
  FT_Memory memory_ = nullptr;
  FT_StreamRec stream_{};
};

TEST_F(EngineHost, TheMemoryObjectLivesOnItsNamedPool) {
  ASSERT_NE(handle(), nullptr);
  EXPECT_EQ(std::string(handle()->tag, 8), "FTMHNDL ");
  EXPECT_EQ(handle()->task, env());
  EXPECT_EQ(handle()->memory, memory_);
  ASSERT_EQ(host().named_pools().size(), 1u);
  EXPECT_EQ(memory_pool()->name(), "FTMEMORY");
  // The record, its handle, the stream list and the reserve.
  EXPECT_EQ(memory_pool()->live_blocks(), 4);
  void* block = memory_->alloc(memory_, 100);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(memory_pool()->block_size(block), 100);
  block = memory_->realloc(memory_, 100, 300, block);
  EXPECT_EQ(memory_pool()->block_size(block), 300);
  memory_->free(memory_, block);
  EXPECT_EQ(memory_pool()->live_blocks(), 4);
  zolpdsvg::FT_Done_Memory(memory_);
  // Keeps the fixture's destructor from releasing the object a second time.
  memory_ = nullptr;
  EXPECT_TRUE(nothing_left());
}

TEST_F(EngineHost, ARefusedBlockIsGivenFromTheReserveAndCounted) {
  // The next request to the pool fails. The allocation still succeeds because the reserve is given
  // back to the pool to make room, which leaves the reserve null and a refusal noted.
  memory_pool()->fail_allocation(1);
  void* block = memory_->alloc(memory_, 100);
  EXPECT_NE(block, nullptr);
  EXPECT_EQ(handle()->reserve, nullptr);
  EXPECT_TRUE(zolpdsvg::engine_refused(handle()));
  EXPECT_FALSE(zolpdsvg::engine_refused(handle()));  // reported once
  // Without the reserve a refused block is refused.
  memory_pool()->fail_allocation(1);
  // A refused realloc leaves the old block valid, as realloc does in C, which is why `block` can
  // still be freed below.
  EXPECT_EQ(memory_->realloc(memory_, 100, 200, block), nullptr);
  EXPECT_TRUE(zolpdsvg::engine_refused(handle()));
  // The reserve comes back when the pool can give it.
  memory_pool()->fail_allocation(1);
  // The first call meets the armed refusal and cannot restore the reserve; the second finds the
  // pool willing again.
  EXPECT_FALSE(zolpdsvg::engine_prepare(handle()));
  EXPECT_TRUE(zolpdsvg::engine_prepare(handle()));
  EXPECT_NE(handle()->reserve, nullptr);
  memory_->free(memory_, block);
  // Four once more: the block is gone and the reserve is back.
  EXPECT_EQ(memory_pool()->live_blocks(), 4);
}

TEST_F(EngineHost, WithoutAKernelHandleThereIsNoMemoryObject) {
  host().drop_kernel_handle();
  mcn_main(host().anchor(), host().process_anchor());
  EXPECT_EQ(zolpdsvg::FT_New_Memory(env()), nullptr);
}

TEST_F(EngineHost, AMemoryObjectThatCannotBeMadeLeavesNoPool) {
  // The fixture's own object has to go first, or nothing_left could not hold after a failed
  // attempt.
  zolpdsvg::FT_Done_Memory(memory_);
  memory_ = nullptr;
  // Four is the number of blocks a complete memory object holds, so the sweep covers the refusal
  // of each.
  for (FailureSweep sweep(FailureSweep::kAllocations, 4); sweep.next();) {
    const int64_t k = sweep.n();
    sweep.arm(host());
    EXPECT_EQ(zolpdsvg::FT_New_Memory(env()), nullptr) << k;
    sweep.disarm();
    EXPECT_TRUE(nothing_left()) << k;
  }
}

// The parameter says whether the host's file handles carry a routine table of their own.
class StreamReads : public EngineHost, public ::testing::WithParamInterface<bool> {};

TEST_P(StreamReads, ComeFromTheHostsFileInPiecesOfAtMost2048Bytes) {
  // Set before the open, so that the handle made there already has, or lacks, its own table.
  zolhost::set_handle_routines(host(), GetParam());
  const std::vector<uint8_t> file_bytes = read_bytes(kDejaVuSans);
  ASSERT_EQ(zolpdsvg::FT_Stream_Open(&stream_, kDejaVuSans.c_str()), 0);
  EXPECT_EQ(stream_.size, file_bytes.size());
  // A null base tells FreeType that the file is not in memory and has to be read through the
  // stream's read function.
  EXPECT_EQ(stream_.base, nullptr);
  EXPECT_EQ(stream_.pos, 0u);
  EXPECT_STREQ(static_cast<const char*>(stream_.pathname.pointer), kDejaVuSans.c_str());
  EXPECT_EQ(zolhost::open_file_count(host()), 1);
  spy_on_file();

  const std::string read_call = GetParam() ? "read by handle" : "read";
  EXPECT_EQ(read(100, 5000), std::vector<uint8_t>(file_bytes.begin() + 100, file_bytes.begin() + 5100));
  // 5000 bytes are split as 2048 + 2048 + 904, the last piece asking only for what is left.
  EXPECT_EQ(spy_.asked, (std::vector<int64_t>{2048, 2048, 904}));
  // Positioning happens once, ahead of all the pieces, and goes through the file table in both
  // variants; only the reads move to the handle's table.
  EXPECT_EQ(spy_.calls, (std::vector<std::string>{"restore", "mark", "pos2b", "seek 100", "restore", read_call,
                                                  read_call, read_call}));
  // A count of 0 only positions.
  spy_.calls.clear();
  spy_.asked.clear();
  EXPECT_TRUE(read(7, 0).empty());
  EXPECT_EQ(spy_.calls, (std::vector<std::string>{"restore", "mark", "pos2b", "seek 7", "restore"}));
  // At the end of the file the host delivers what is left, then nothing.
  EXPECT_EQ(read(file_bytes.size() - 10, 100), std::vector<uint8_t>(file_bytes.end() - 10, file_bytes.end()));
  // Reading backwards works as well as forwards.
  EXPECT_EQ(read(0, 4), std::vector<uint8_t>(file_bytes.begin(), file_bytes.begin() + 4));

  zolpdsvg::ft_ansi_stream_close(&stream_);
  EXPECT_EQ(zolhost::open_file_count(host()), 0);
  EXPECT_EQ(handle()->streams->head, nullptr);
  EXPECT_EQ(stream_.descriptor.pointer, nullptr);
  EXPECT_EQ(stream_.size, 0u);
  EXPECT_EQ(spy_.released, 1);
  // Whatever the open took from the pool has been returned; the four blocks left are the memory
  // object's own.
  EXPECT_EQ(memory_pool()->live_blocks(), 4);
}

INSTANTIATE_TEST_SUITE_P(Fonts, StreamReads, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "HandleTable" : "FileTable");
                         });

TEST_F(EngineHost, AnUnknownSizeIsTwoToThe53) {
  spy_.unknown_size = true;
  ASSERT_EQ(zolpdsvg::FT_Stream_Open(&stream_, kDejaVuSans.c_str()), 0);
  // The host takes positions as doubles, and 2 to the 53rd is the end of the range in which a
  // double holds every whole number exactly.
  EXPECT_EQ(stream_.size, 9007199254740992UL);
  const std::vector<uint8_t> file_bytes = read_bytes(kDejaVuSans);
  // The stated size no longer limits the read, so the host's end of file has to: 5000 bytes asked,
  // 3 delivered.
  EXPECT_EQ(read(file_bytes.size() - 3, 5000).size(), 3u);
  zolpdsvg::ft_ansi_stream_close(&stream_);
}

TEST_F(EngineHost, StreamsAreListedWhileOpen) {
  FT_StreamRec second{};
  second.memory = memory_;
  ASSERT_EQ(zolpdsvg::FT_Stream_Open(&stream_, kDejaVuSans.c_str()), 0);
  ASSERT_EQ(zolpdsvg::FT_Stream_Open(&second, kDejaVuMono.c_str()), 0);
  FT_List streams = handle()->streams;
  ASSERT_NE(zolpdsvg::ft_find_stream(streams, &stream_), nullptr);
  ASSERT_NE(zolpdsvg::ft_find_stream(streams, &second), nullptr);
  auto* block = static_cast<zolpdsvg::FontStreamBlock*>(zolpdsvg::ft_find_stream(streams, &second)->data);
  EXPECT_EQ(block->stream, &second);
  EXPECT_EQ(block->open_options->open_mode, 33);
  EXPECT_EQ(block->open_options->record_format, 66);
  EXPECT_EQ(block->open_options->record_length, 2048);
  zolpdsvg::ft_ansi_stream_close(&stream_);
  EXPECT_EQ(zolpdsvg::ft_find_stream(streams, &stream_), nullptr);
  // Head and tail are the same entry, so exactly one stream, the second, is still listed.
  EXPECT_EQ(streams->head, streams->tail);
  // A stream that is not listed is neither read nor closed again.
  uint8_t byte = 0;
  EXPECT_EQ(zolpdsvg::ft_ansi_stream_io(&stream_, 0, &byte, 1), 0u);
  zolpdsvg::ft_ansi_stream_close(&stream_);
  // The repeated close did not touch the other stream's file.
  EXPECT_EQ(zolhost::open_file_count(host()), 1);
  zolpdsvg::ft_ansi_stream_close(&second);
  EXPECT_EQ(streams->head, nullptr);
  EXPECT_EQ(memory_pool()->live_blocks(), 4);
}

struct OpenFailure {
  const char* name;
  const char* call;   // the host file routine that fails, or nullptr
  // Counted from the start of the open, because the fixture's memory object already exists when
  // the refusal is armed.
  int64_t refused;    // the pool's nth block that is refused, or 0
  bool missing;       // a file that does not exist
  // FreeType's error numbers: 1 is a resource that cannot be opened, 64 is out of memory.
  FT_Error result;
  // Also the number assigned, since each reference taken must be given back even when the open
  // fails.
  int released;       // file references released
  bool message;       // the host's message about the file
};

class StreamOpenFailures : public EngineHost, public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(StreamOpenFailures, LeaveNothingAllocatedOrOpen) {
  const OpenFailure& c = GetParam();
  const std::string file = c.missing ? dir() + "/gone.ttf" : kDejaVuSans;
  if (c.call != nullptr) zolhost::fail_file_call(host(), c.call, 1);
  if (c.refused > 0) memory_pool()->fail_allocation(c.refused);
  EXPECT_EQ(zolpdsvg::FT_Stream_Open(&stream_, file.c_str()), c.result);
  EXPECT_EQ(memory_pool()->live_blocks(), 4);
  EXPECT_EQ(handle()->streams->head, nullptr);
  EXPECT_EQ(zolhost::open_file_count(host()), 0);
  EXPECT_EQ(stream_.descriptor.pointer, nullptr);
  EXPECT_EQ(stream_.size, 0u);
  EXPECT_EQ(spy_.released, c.released);
  EXPECT_EQ(spy_.assigned, c.released);
  // Only a missing file brings a message from the host; the other failures are told by the
  // returned error alone.
  const std::vector<std::string> expected =
      c.message ? std::vector<std::string>{"ERROR: The file " + file + " does not exist."} : std::vector<std::string>{};
  std::vector<std::string> texts;
  for (const auto& m : host().messages()) {
    EXPECT_EQ(m.component, zolhost::kHeldMessage);
    EXPECT_EQ(m.number, 1);  // severity
    texts.push_back(m.text);
  }
  EXPECT_EQ(texts, expected);
}

// The refused counts follow the order of the open: list entry, block, options and information
// record come first, before a file reference is assigned, so those rows release 0. The read buffer
// is fifth and comes after the assignment, so its row releases 1. Adding or moving an allocation
// in the open shifts these numbers.
INSTANTIATE_TEST_SUITE_P(
    Fonts, StreamOpenFailures,
    ::testing::Values(OpenFailure{"Missing", nullptr, 0, true, 1, 1, true},
                      OpenFailure{"OpenRefused", "yxropen", 0, false, 1, 1, false},
                      OpenFailure{"NoInformation", "yxrinfo", 0, false, 1, 1, false},
                      // No read buffer is a lack of memory, not a file that cannot be opened.
                      OpenFailure{"NoReadBuffer", nullptr, 5, false, 64, 1, false},
                      OpenFailure{"NoListEntry", nullptr, 1, false, 64, 0, false},
                      OpenFailure{"NoBlock", nullptr, 2, false, 64, 0, false},
                      OpenFailure{"NoOptions", nullptr, 3, false, 64, 0, false},
                      OpenFailure{"NoInformationRecord", nullptr, 4, false, 64, 0, false}),
    [](const ::testing::TestParamInfo<OpenFailure>& info) { return std::string(info.param.name); });

TEST_F(EngineHost, AStreamNeedsItsMemoryObject) {
  // 40 is FreeType's error for an invalid stream handle.
  EXPECT_EQ(zolpdsvg::FT_Stream_Open(nullptr, kDejaVuSans.c_str()), 40);
  // A memory record that FT_New_Memory did not make has no handle behind it, and is treated like
  // no memory at all.
  FT_MemoryRec_ foreign{};
  stream_.memory = &foreign;
  EXPECT_EQ(zolpdsvg::FT_Stream_Open(&stream_, kDejaVuSans.c_str()), 64);
  stream_.memory = nullptr;
  EXPECT_EQ(zolpdsvg::FT_Stream_Open(&stream_, kDejaVuSans.c_str()), 64);
  EXPECT_EQ(spy_.assigned, 0);
}

// ---------------------------------------------------- C library services

int g_compares = 0;
int compare_ints(const void* a, const void* b) {
  ++g_compares;
  const int x = *static_cast<const int*>(a);
  const int y = *static_cast<const int*>(b);
  // Gives -1, 0 or 1 without subtracting the values, which could overflow.
  return (x > y) - (x < y);
}

struct Wide {
  int key;
  char payload[296];
};
// Goes through compare_ints, so these comparisons are counted in g_compares too.
int compare_wide(const void* a, const void* b) { return compare_ints(&static_cast<const Wide*>(a)->key, &static_cast<const Wide*>(b)->key); }

TEST(EngineSort, SortsLikeQsort) {
  g_compares = 0;
  std::vector<int> one{5};
  // With one element or none there is nothing to order, and the comparison function must not be
  // called.
  zolpdsvg::ftqsort(one.data(), 1, sizeof(int), compare_ints);
  zolpdsvg::ftqsort(one.data(), 0, sizeof(int), compare_ints);
  EXPECT_EQ(g_compares, 0);
  std::vector<int> two{2, 1};
  zolpdsvg::ftqsort(two.data(), 2, sizeof(int), compare_ints);
  EXPECT_EQ(two, (std::vector<int>{1, 2}));
  std::vector<int> three{3, 1, 2};
  zolpdsvg::ftqsort(three.data(), 3, sizeof(int), compare_ints);
  EXPECT_EQ(three, (std::vector<int>{1, 2, 3}));
  // Many elements, duplicates, and elements wider than the exchange buffer.
  uint32_t seed = 12345;
  for (size_t count : {size_t{17}, size_t{100}, size_t{1000}}) {
    std::vector<int> values(count);
    std::vector<Wide> wide(count);
    for (size_t i = 0; i < count; ++i) {
      // Unsigned arithmetic wraps by definition, and the seed is fixed, so every run sorts the
      // same values.
      seed = seed * 1103515245u + 12345u;
      // Only 50 different keys, so 1000 elements hold about 20 of each and duplicates are certain.
      values[i] = static_cast<int>((seed >> 16) % 50);
      wide[i].key = values[i];
      // The payload repeats the key, so its last byte shows whether the whole element moved with
      // the key or only its beginning.
      std::memset(wide[i].payload, values[i], sizeof wide[i].payload);
    }
    std::vector<int> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    zolpdsvg::ftqsort(values.data(), count, sizeof(int), compare_ints);
    EXPECT_EQ(values, sorted);
    // The keys are the same as in `values`, so `sorted` serves for both. The order among equal
    // keys is not checked, as qsort promises none.
    zolpdsvg::ftqsort(wide.data(), count, sizeof(Wide), compare_wide);
    for (size_t i = 0; i < count; ++i) {
      EXPECT_EQ(wide[i].key, sorted[i]);
      EXPECT_EQ(wide[i].payload[295], static_cast<char>(sorted[i]));
    }
  }
}

TEST(EngineSort, ExchangesBlocksOfAnySize) {
  std::vector<uint8_t> a(600), b(600);
  for (size_t i = 0; i < 600; ++i) {
    // One block counts up and the other down, and i never equals 255 - i, so the two differ at
    // every position and a byte left unexchanged is noticed. At 300, for example, they hold 44 and
    // 211.
    a[i] = static_cast<uint8_t>(i);
    b[i] = static_cast<uint8_t>(255 - i % 256);
  }
  const auto a0 = a, b0 = b;
  zolpdsvg::swmem(a.data(), b.data(), 600);
  EXPECT_EQ(a, b0);
  EXPECT_EQ(b, a0);
}

TEST(EngineMemorySearch, FindsTheFirstByte) {
  const char text[] = "abcabc\xFF";
  EXPECT_EQ(zolpdsvg::ftmemchr(text, 'c', 6), text + 2);
  // The first 'c' is at position 2, just past the 2 bytes searched.
  EXPECT_EQ(zolpdsvg::ftmemchr(text, 'c', 2), nullptr);
  // Bytes compare as unsigned: where char is signed, the stored byte would otherwise be -1 and
  // never match 255.
  EXPECT_EQ(zolpdsvg::ftmemchr(text, 0xFF, 7), text + 6);
  // Unlike the C library's memchr, which reduces the value to a byte and would find 'a' at once,
  // the whole value 353 is compared and matches nothing.
  EXPECT_EQ(zolpdsvg::ftmemchr(text, 'a' + 256, 6), nullptr);
}

class EngineNumbers : public FontFixture {};

TEST_F(EngineNumbers, TextBecomesANumberThroughTheHost) {
  struct Row {
    const char* text;
    long value;
  };
  // The text must be a number as a whole: "12abc" gives 0 where strtol would give 12, and
  // hexadecimal is not accepted. Fractions are cut towards zero, so 3.9 gives 3 and -0.5 gives 0,
  // and a value too large for a long is held at LONG_MAX.
  const Row rows[] = {{"42", 42},   {"  -17 ", -17},    {"3.9", 3},  {"1e3", 1000}, {"x", 0},
                      {"", 0},      {"12abc", 0},       {"0x10", 0}, {"-0.5", 0},   {"9223372036854775807000", LONG_MAX}};
  for (const Row& row : rows) EXPECT_EQ(zolpdsvg::fatol(row.text), row.value) << row.text;
  // Held to the 32-bit limits, not cut to the low 32 bits, which would turn 99999999999 into
  // 1215752191.
  EXPECT_EQ(zolpdsvg::fatoi("99999999999"), INT32_MAX);
  EXPECT_EQ(zolpdsvg::fatoi("-99999999999"), INT32_MIN);
  EXPECT_EQ(zolpdsvg::fatoi("123"), 123);
  EXPECT_EQ(zolpdsvg::fatol(nullptr), 0);
}

}  // namespace
}  // namespace zoltest
