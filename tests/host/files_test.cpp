// The substitute host's files: references, temporary files, records with
// their boundaries, failure injection, file names.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "case_names.h"
#include "failure_sweep.h"
#include "fixtures.h"
#include "host/files.h"
#include "host_files.h"
#include "host_kept_files.h"
#include "temp_folder.h"

namespace zoltest {
namespace {

#define HOST_CALL(name) reinterpret_cast<zolhost::name##_fn*>(host().service(zolhost::kService_##name))

using zolhost::HostFile;

class HostFiles : public HostFixture {
 protected:
  HostFiles() {
  }

  std::string temporary(char reference[8]) {
    EXPECT_EQ(HOST_CALL(yxrasgn)(reference, env(), "TEMP    ", nullptr, 0, 0), 0);
    zolhost::FileInformation info{};
    EXPECT_EQ(HOST_CALL(yxrinfo)(nullptr, reference, env(), 1023, 0, &info), 0);
    return std::string(info.name, static_cast<size_t>(info.name_length));
  }
  HostFile* open(const char* reference, int32_t mode) {
    zolhost::FileOpenOptions options{};
    options.open_mode = mode;
    options.record_format = 32;
    options.record_length = 100;
    HostFile* file = nullptr;
    EXPECT_EQ(HOST_CALL(yxropen)(&file, reference, env(), &options), 0);
    return file;
  }
  // Writes and reads through the handle's own table when it has one, else
  // through the file's table.
  static int32_t write(HostFile* f, const std::string& record) {
    const auto* data = reinterpret_cast<const uint8_t*>(record.data());
    const auto size = static_cast<int64_t>(record.size());
    if (f->handle_routines != nullptr)
      return reinterpret_cast<zolhost::FileWrite>(f->handle_routines[zolhost::kHandleWriteRoutine])(f, data, size, 0);
    return reinterpret_cast<zolhost::FileWrite>(f->routines[zolhost::kFileWriteRoutine])(f->object, data, size, 0);
  }
  static int32_t read(HostFile* f, int64_t room, std::string* record) {
    uint8_t* data = nullptr;
    int64_t length = room;
    uint8_t flag = 9;
    const int32_t status =
        f->handle_routines != nullptr
            ? reinterpret_cast<zolhost::FileRead>(f->handle_routines[zolhost::kHandleReadRoutine])(f, &data, &length,
                                                                                                   &flag)
            : reinterpret_cast<zolhost::FileRead>(f->routines[zolhost::kFileReadRoutine])(f->object, &data, &length,
                                                                                          &flag);
    if (status == 0) record->assign(reinterpret_cast<char*>(data), static_cast<size_t>(length));
    return status;
  }
  void seek_and_read(const std::string& path, const std::string& content);
  TempFolder temp_{"zolfiles"};
  std::string dir_ = temp_.path();
};

TEST_F(HostFiles, TemporaryFilesHaveSafeNamesAndGoWithTheirReference) {
  char first[8];
  char second[8];
  const std::string a = temporary(first);
  const std::string b = temporary(second);
  EXPECT_NE(a, b);
  EXPECT_NE(std::memcmp(first, second, 8), 0);
  for (const std::string& path : {a, b}) {
    EXPECT_EQ(path.rfind(zolhost::temporary_directory(host()) + "/", 0), 0u) << path;
    EXPECT_EQ(path.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-"),
              std::string::npos)
        << path;
    EXPECT_TRUE(std::filesystem::exists(path));
  }
  EXPECT_EQ(zolhost::temporary_file_count(host()), 2);
  EXPECT_EQ(HOST_CALL(yxrdasg)(first, env()), 0);
  EXPECT_FALSE(std::filesystem::exists(a));
  EXPECT_NE(HOST_CALL(yxrdasg)(first, env()), 0);  // released already
  EXPECT_EQ(HOST_CALL(yxrdasg)(second, env()), 0);
  EXPECT_EQ(zolhost::temporary_file_count(host()), 0);
}

// The hosts of a process share one folder of temporary files (made on
// first use, and again when it went away); each names its files apart and
// counts only its own.
TEST_F(HostFiles, HostsShareTheTemporaryFolderAndCountTheirOwnFiles) {
  char mine[8];
  const std::string a = temporary(mine);
  const std::string folder = zolhost::temporary_directory(host());
  {
    zolhost::Host other;  // current while it lives
    zolhost::Task task(&other, "OTHER");
    auto* assign = reinterpret_cast<zolhost::yxrasgn_fn*>(other.service(zolhost::kService_yxrasgn));
    auto* release = reinterpret_cast<zolhost::yxrdasg_fn*>(other.service(zolhost::kService_yxrdasg));
    char theirs[8];
    ASSERT_EQ(assign(theirs, task.env(), "TEMP    ", nullptr, 0, 0), 0);
    EXPECT_EQ(zolhost::temporary_directory(other), folder);
    EXPECT_EQ(zolhost::temporary_file_count(other), 1);
    EXPECT_EQ(zolhost::temporary_file_count(host()), 1);
    char unreleased[8];
    ASSERT_EQ(assign(unreleased, task.env(), "TEMP    ", nullptr, 0, 0), 0);
    EXPECT_EQ(zolhost::temporary_file_count(other), 2);
    EXPECT_EQ(release(theirs, task.env()), 0);
  }
  // The other host's end took its files; the folder stays.
  EXPECT_EQ(zolhost::temporary_file_count(host()), 1);
  EXPECT_TRUE(std::filesystem::exists(a));
  EXPECT_EQ(HOST_CALL(yxrdasg)(mine, env()), 0);
  EXPECT_EQ(zolhost::temporary_file_count(host()), 0);

  std::filesystem::remove_all(folder);
  char again[8];
  const std::string b = temporary(again);
  EXPECT_TRUE(std::filesystem::exists(b));
  EXPECT_EQ(zolhost::temporary_file_count(host()), 1);
  EXPECT_EQ(HOST_CALL(yxrdasg)(again, env()), 0);
  EXPECT_EQ(zolhost::temporary_file_count(host()), 0);
}

// A temporary file is made empty by its assignment, so its first opening
// writes from the start without truncating it; a later opening for writing
// starts it afresh.
TEST_F(HostFiles, ATemporaryFileWrittenAgainHoldsOnlyTheNewRecords) {
  char reference[8];
  const std::string path = temporary(reference);
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
  for (const std::string& text : {std::string(5000, 'a'), std::string("bc")}) {
    HostFile* f = open(reference, 0x1112);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(write(f, text), 0);
    EXPECT_EQ(HOST_CALL(yxclose)(f), 0);
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
  }
  EXPECT_EQ(HOST_CALL(yxrdasg)(reference, env()), 0);
}

class RecordBoundaries : public HostFiles, public ::testing::WithParamInterface<bool> {};

TEST_P(RecordBoundaries, AreKeptForTheNextRead) {
  zolhost::set_handle_routines(host(), GetParam());
  char reference[8];
  const std::string path = temporary(reference);
  const std::vector<std::string> records = {"abc", std::string("\0\r\n\xFF", 4), "", std::string(300, 'x'), "z"};
  HostFile* f = open(reference, 0x1112);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->handle_routines != nullptr, GetParam());
  for (const auto& r : records) EXPECT_EQ(write(f, r), 0) << row_of(records, r);
  EXPECT_EQ(HOST_CALL(yxclose)(f), 0);
  std::string all;
  for (const auto& r : records) all += r;
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), all);  // the bytes alone, nothing added

  f = open(reference, 0x9111);
  std::string record;
  for (const auto& r : records) {
    SCOPED_TRACE(row_of(records, r));
    ASSERT_EQ(read(f, 1000, &record), 0);
    EXPECT_EQ(record, r);
  }
  EXPECT_EQ(read(f, 1000, &record), zolhost::kEndOfFile);
  EXPECT_EQ(HOST_CALL(yxclose)(f), 0);

  // A record longer than the room comes in pieces.
  f = open(reference, 0x9111);
  std::vector<std::string> pieces;
  while (read(f, 128, &record) == 0) pieces.push_back(record);
  EXPECT_EQ(pieces, (std::vector<std::string>{"abc", std::string("\0\r\n\xFF", 4), "", std::string(128, 'x'),
                                              std::string(128, 'x'), std::string(44, 'x'), "z"}));
  EXPECT_EQ(HOST_CALL(yxclose)(f), 0);
  EXPECT_EQ(HOST_CALL(yxrdasg)(reference, env()), 0);
  EXPECT_EQ(zolhost::open_file_count(host()), 0);
}

INSTANTIATE_TEST_SUITE_P(Tables, RecordBoundaries, ::testing::Bool());

TEST_F(HostFiles, InjectedWriteFailureWritesNothing) {
  char reference[8];
  const std::string path = temporary(reference);
  HostFile* f = open(reference, 0x1112);
  zolhost::fail_record_write(host(), 2);
  EXPECT_EQ(write(f, "one"), 0);
  EXPECT_EQ(write(f, "two"), zolhost::kFileIo);
  EXPECT_EQ(write(f, "three"), 0);
  EXPECT_EQ(HOST_CALL(yxclose)(f), 0);
  EXPECT_EQ(std::filesystem::file_size(path), 8u);
  zolhost::fail_file_call(host(), "yxclose", 1);
  f = open(reference, 0x9111);
  EXPECT_EQ(HOST_CALL(yxclose)(f), zolhost::kFileIo);
  EXPECT_EQ(zolhost::open_file_count(host()), 0);  // closed all the same
  EXPECT_EQ(HOST_CALL(yxrdasg)(reference, env()), 0);
}

// A sweep over record writes refuses each of a run's writes once, then
// stops after the run whose refusal it never reached.
TEST_F(HostFiles, ASweepRefusesEachWriteInTurn) {
  char reference[8];
  temporary(reference);
  int attempts = 0;
  for (FailureSweep sweep(FailureSweep::kRecordWrites); sweep.next();) {
    ++attempts;
    HostFile* f = open(reference, 0x1112);
    sweep.arm(host());
    std::vector<int64_t> refused;
    for (int64_t k = 1; k <= 3; ++k)
      if (write(f, "record") == zolhost::kFileIo) refused.push_back(k);
    sweep.disarm();
    EXPECT_EQ(HOST_CALL(yxclose)(f), 0);
    EXPECT_EQ(sweep.reached(), sweep.n() <= 3) << sweep.n();
    EXPECT_EQ(refused, sweep.n() <= 3 ? std::vector<int64_t>{sweep.n()} : std::vector<int64_t>{}) << sweep.n();
  }
  EXPECT_EQ(attempts, 4);
  EXPECT_FALSE(zolhost::record_write_failure_pending(host()));
  EXPECT_EQ(HOST_CALL(yxrdasg)(reference, env()), 0);
}

TEST_F(HostFiles, InformationOfOpenFilesAndOfReferences) {
  const std::string path = dir_ + "/dest.svg";
  zolhost::set_file_path(host(), "SVGOUT", path);
  zolhost::FileInformation info{};
  ASSERT_EQ(HOST_CALL(yxrinfo)(nullptr, "SVGOUT  ", env(), 1023, 0, &info), 0);
  EXPECT_EQ(std::string(info.name, static_cast<size_t>(info.name_length)), path);
  EXPECT_LT(info.file_size, 0);  // no file yet
  EXPECT_EQ(std::string(info.naming, 8), "        ");
  HostFile* f = open("SVGOUT  ", 0x1112);
  EXPECT_EQ(write(f, "12345"), 0);
  ASSERT_EQ(HOST_CALL(yxrinfo)(f, "SVGOUT  ", env(), 1023, 0, &info), 0);
  EXPECT_EQ(info.mode, 0x1112);
  EXPECT_EQ(info.record_format, 32);
  EXPECT_EQ(info.record_length, 100);
  EXPECT_EQ(info.file_size, 5.0);
  EXPECT_GT(info.read_buffer_size, 0);
  EXPECT_EQ(HOST_CALL(yxclose)(f), 0);
  EXPECT_NE(HOST_CALL(yxrinfo)(nullptr, "NOSUCH  ", env(), 1023, 0, &info), 0);
  zolhost::set_file_path(host(), "SVGOUT", dir_ + "/no/such/dir/out.svg");
  HostFile* none = reinterpret_cast<HostFile*>(1);
  zolhost::FileOpenOptions options{};
  options.open_mode = 0x1112;
  EXPECT_EQ(HOST_CALL(yxropen)(&none, "SVGOUT  ", env(), &options), zolhost::kFileOpen);
  EXPECT_EQ(none, nullptr);
}

TEST_F(HostFiles, DiskFilesReadAsBytesFromAnyPosition) {
  const std::string path = dir_ + "/font.bin";
  {
    std::ofstream out(path, std::ios::binary);
    out << "0123456789";
  }
  for (const char* given : {"\0\0\0\0\0\0\0\0", "        "}) {
    char reference[8];
    std::memcpy(reference, given, 8);
    ASSERT_EQ(HOST_CALL(yxrasgn)(reference, env(), "DISK    ", path.c_str(), static_cast<int32_t>(path.size()), 0), 0);
    EXPECT_EQ(reference[0], '#');
    HostFile* f = open(reference, 33);
    std::string bytes;
    ASSERT_EQ(read(f, 4, &bytes), 0);
    EXPECT_EQ(bytes, "0123");
    double position = -1;
    EXPECT_EQ(HOST_CALL(yxpos2b)(f, &position, nullptr), 0);
    EXPECT_EQ(reinterpret_cast<zolhost::FileSeek>(f->routines[zolhost::kFileSeekRoutine])(f->object, position + 7,
                                                                                          nullptr),
              0);
    ASSERT_EQ(read(f, 100, &bytes), 0);
    EXPECT_EQ(bytes, "789");
    EXPECT_EQ(read(f, 100, &bytes), zolhost::kEndOfFile);
    EXPECT_EQ(HOST_CALL(yxclose)(f), 0);
    EXPECT_EQ(HOST_CALL(yxrdasg)(reference, env()), 0);
    EXPECT_TRUE(std::filesystem::exists(path));  // a disk file stays
  }
  char reference[8] = {'M', 'Y', 'F', 'I', 'L', 'E', ' ', ' '};
  ASSERT_EQ(HOST_CALL(yxrasgn)(reference, env(), "DISK    ", path.c_str(), static_cast<int32_t>(path.size()), 0), 0);
  EXPECT_EQ(std::string(reference, 8), "MYFILE  ");
  EXPECT_NE(HOST_CALL(yxrasgn)(reference, env(), "TAPE    ", path.c_str(), 3, 0), 0);
}

// A file of a path on disk is written beside the path and takes its place
// only when closed with every write done: a failed write, a failed close or
// a host that ends with the file open leave the earlier file as it was, and
// nothing else in the folder.
TEST_F(HostFiles, ADiskFileReplacesTheEarlierOneOnlyWhenComplete) {
  const std::string path = dir_ + "/out.svg";
  enum Ending { kComplete, kFailedWrite, kFailedClose, kHostEnds };
  struct Case {
    Ending ending;
    bool earlier;
  };
  for (const Case c : {Case{kComplete, true}, Case{kComplete, false}, Case{kFailedWrite, true},
                       Case{kFailedWrite, false}, Case{kFailedClose, true}, Case{kHostEnds, true}}) {
    SCOPED_TRACE(testing::Message() << c.ending << " " << c.earlier);
    std::filesystem::remove(path);
    if (c.earlier) write_file(path, "earlier");
    // A host of its own (current while it lives), so that it can end with
    // the file open.
    auto host = std::make_unique<zolhost::Host>();
    auto task = std::make_unique<zolhost::Task>(host.get(), "FILES");
    zolhost::set_file_path(*host, "OUT", path);
    auto* yxropen = reinterpret_cast<zolhost::yxropen_fn*>(host->service(zolhost::kService_yxropen));
    auto* yxclose = reinterpret_cast<zolhost::yxclose_fn*>(host->service(zolhost::kService_yxclose));
    zolhost::FileOpenOptions options{};
    options.open_mode = 0x1112;
    HostFile* f = nullptr;
    ASSERT_EQ(yxropen(&f, "OUT     ", task->env(), &options), 0);
    if (c.ending == kFailedWrite) zolhost::fail_record_write(*host, 2);
    if (c.ending == kFailedClose) zolhost::fail_file_call(*host, "yxclose", 1);
    write(f, "new ");
    write(f, "document");
    // Until the close, the path holds what it held.
    EXPECT_EQ(std::filesystem::exists(path) ? read_file(path) : "-", c.earlier ? "earlier" : "-");
    if (c.ending == kHostEnds) {
      task.reset();
      host.reset();
    } else {
      EXPECT_EQ(yxclose(f), c.ending == kComplete ? 0 : zolhost::kFileIo);
    }
    const std::string expected = c.ending == kComplete ? "new document" : c.earlier ? "earlier" : "-";
    EXPECT_EQ(std::filesystem::exists(path) ? read_file(path) : "-", expected);
    int others = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) others += entry.path() != path;
    EXPECT_EQ(others, 0);
  }
}

// A temporary file copied record by record into a file of the disk: the
// pieces read are handed on as they are (the system copies them between
// the files) or mixed with bytes of the caller's own, and the destination
// holds them all in order, a regular file or a FIFO alike.
TEST_F(HostFiles, RecordsCopiedFromATemporaryFileArriveIntact) {
  char reference[8];
  temporary(reference);
  std::string big(600 * 1024, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i * 7 % 26);
  const std::vector<std::string> records = {"<svg>", big, "", std::string(5000, 'q'), "</svg>"};
  HostFile* t = open(reference, 0x1112);
  ASSERT_NE(t, nullptr);
  for (const std::string& r : records) ASSERT_EQ(write(t, r), 0) << row_of(records, r);
  ASSERT_EQ(HOST_CALL(yxclose)(t), 0);
  for (const bool fifo : {false, true}) {
    SCOPED_TRACE(fifo ? "fifo" : "regular");
    const std::string path = dir_ + (fifo ? "/pipe" : "/out.svg");
    std::string received;
    std::thread reader;
    if (fifo) {
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
      reader = std::thread([&] { received = read_file(path); });
    }
    zolhost::set_file_path(host(), "OUT", path);
    HostFile* out = open("OUT     ", 0x1112);
    ASSERT_NE(out, nullptr);
    HostFile* in = open(reference, 0x9111);
    ASSERT_NE(in, nullptr);
    std::string expected;
    int n = 0;
    for (;;) {
      uint8_t* data = nullptr;
      int64_t length = 0;
      uint8_t flag = 0;
      const int32_t status = reinterpret_cast<zolhost::FileRead>(in->routines[zolhost::kFileReadRoutine])(
          in->object, &data, &length, &flag);
      if (status != 0) break;
      const std::string piece(reinterpret_cast<char*>(data), static_cast<size_t>(length));
      // Every fifth piece goes on from a buffer of the caller's, after a
      // note of its own; the rest straight from what the read gave.
      if (++n % 5 == 0) {
        ASSERT_EQ(write(out, "[" + piece + "]"), 0);
        expected += "[" + piece + "]";
      } else {
        ASSERT_EQ(reinterpret_cast<zolhost::FileWrite>(out->routines[zolhost::kFileWriteRoutine])(out->object, data,
                                                                                                 length, 0),
                  0);
        expected += piece;
      }
    }
    EXPECT_EQ(HOST_CALL(yxclose)(in), 0);
    EXPECT_EQ(HOST_CALL(yxclose)(out), 0);
    if (reader.joinable()) reader.join();
    EXPECT_GT(n, 10);
    std::string whole;
    for (const std::string& r : records) whole += r;
    EXPECT_EQ(expected.size(), whole.size() + 2 * static_cast<size_t>(n / 5));
    const std::string got = fifo ? received : read_file(path);
    EXPECT_TRUE(got == expected) << got.size() << " bytes against " << expected.size();
    std::filesystem::remove(path);
  }
  // The file opened to be written again (and cut short) while it is read:
  // the reader comes to its end, nothing beyond.
  HostFile* in = open(reference, 0x9111);
  ASSERT_NE(in, nullptr);
  std::string piece;
  ASSERT_EQ(read(in, 1000, &piece), 0);
  EXPECT_EQ(piece, "<svg>");
  HostFile* again = open(reference, 0x1112);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(read(in, 1000, &piece), zolhost::kEndOfFile);
  EXPECT_EQ(HOST_CALL(yxclose)(again), 0);
  EXPECT_EQ(HOST_CALL(yxclose)(in), 0);
  EXPECT_EQ(HOST_CALL(yxrdasg)(reference, env()), 0);
}

// A complete file that cannot take its path's place (a folder came to hold
// the path while it was written) fails its close, is reported as a file
// problem with the system's reason, and leaves nothing beside the path.
TEST_F(HostFiles, AFileThatCannotTakeItsPlaceIsAProblem) {
  const std::string path = dir_ + "/out.svg";
  zolhost::set_file_path(host(), "OUT", path);
  HostFile* f = open("OUT     ", 0x1112);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(write(f, "document"), 0);
  std::filesystem::create_directories(path + "/inside");
  EXPECT_EQ(HOST_CALL(yxclose)(f), zolhost::kFileIo);
  const std::vector<std::string>& problems = zolhost::file_problems(host());
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].rfind("cannot write " + path + ": ", 0), 0u) << problems[0];
  EXPECT_TRUE(std::filesystem::is_directory(path));
  int others = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) others += entry.path() != path;
  EXPECT_EQ(others, 0);
}

// A file's bytes, 700 KiB of them, none like its neighbours.
std::string pattern_bytes() {
  std::string content(700 * 1024, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 131 + i / 4096) & 0xFF);
  return content;
}

// Seeks anywhere (into what was read ahead, before it, beyond it, to the
// end) followed by reads of any size give the file's own bytes, across the
// read-ahead's refills.
void HostFiles::seek_and_read(const std::string& path, const std::string& content) {
  char reference[8] = {'L', 'A', 'R', 'G', 'E', ' ', ' ', ' '};
  ASSERT_EQ(HOST_CALL(yxrasgn)(reference, env(), "DISK    ", path.c_str(), static_cast<int32_t>(path.size()), 0), 0);
  HostFile* f = open(reference, 33);
  ASSERT_NE(f, nullptr);
  zolhost::FileInformation info{};
  ASSERT_EQ(HOST_CALL(yxrinfo)(f, reference, env(), 1023, 0, &info), 0);
  EXPECT_EQ(info.file_size, static_cast<double>(content.size()));
  auto seek = [&](int64_t at) {
    return reinterpret_cast<zolhost::FileSeek>(f->routines[zolhost::kFileSeekRoutine])(f->object,
                                                                                       static_cast<double>(at), nullptr);
  };
  struct Step {
    int64_t seek;  // -1: read on
    int64_t room;
  };
  const Step steps[] = {{-1, 10},     {-1, 300000}, {5, 20},      {290000, 100}, {-1, 70000},   {1000, 4},
                        {600000, 64}, {599990, 30}, {-1, 200000}, {100, 5000},   {716800, 10}, {716790, 100},
                        {0, 716800}};
  int64_t at = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(row_of(steps, step));
    if (step.seek >= 0) {
      ASSERT_EQ(seek(step.seek), 0);
      at = step.seek;
    }
    std::string bytes;
    const int64_t left = static_cast<int64_t>(content.size()) - at;
    if (left == 0) {
      EXPECT_EQ(read(f, step.room, &bytes), zolhost::kEndOfFile);
      continue;
    }
    std::string got;
    while (static_cast<int64_t>(got.size()) < std::min(step.room, left)) {
      ASSERT_EQ(read(f, step.room - static_cast<int64_t>(got.size()), &bytes), 0) << "at " << at;
      ASSERT_FALSE(bytes.empty());
      got += bytes;
    }
    EXPECT_EQ(got, content.substr(static_cast<size_t>(at), got.size())) << "seek " << step.seek << " room " << step.room;
    at += static_cast<int64_t>(got.size());
  }
  EXPECT_EQ(HOST_CALL(yxclose)(f), 0);
  EXPECT_EQ(HOST_CALL(yxrdasg)(reference, env()), 0);
}

TEST_F(HostFiles, SeeksAndReadsGiveTheFilesBytes) {
  const std::string path = dir_ + "/large.bin";
  const std::string content = pattern_bytes();
  write_file(path, content);
  seek_and_read(path, content);
}

// With files kept for the process, a file of the disk that has not changed
// for a while is read from its kept bytes: seeks and reads give the file's
// bytes as before, without a descriptor. A file changed just now, a file
// larger than the room left, and a file that is gone are read (or refused)
// from the disk as before; a kept file that changes is read again.
TEST_F(HostFiles, KeptFilesGiveTheFilesPresentBytes) {
  struct KeepNothingAfter {
    ~KeepNothingAfter() { zolhost::keep_read_files(0); }
  } keep_nothing_after;
  const std::string old_path = dir_ + "/old.bin";
  const std::string content = pattern_bytes();
  write_file(old_path, content);
  // What changed in the last two seconds is not kept.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  const std::string fresh_path = dir_ + "/fresh.bin";
  write_file(fresh_path, content);

  zolhost::keep_read_files(int64_t{4} << 20);
  EXPECT_NE(zolhost::kept_file(old_path), nullptr);
  EXPECT_EQ(zolhost::kept_file(fresh_path), nullptr);
  for (int round = 0; round < 2; ++round) {
    seek_and_read(old_path, content);
    seek_and_read(fresh_path, content);
  }
  EXPECT_EQ(zolhost::open_file_count(host()), 0);

  // The kept file changes: its new bytes are read (from the disk, as it
  // changed just now).
  std::string changed = content;
  changed[0] = static_cast<char>(changed[0] ^ 1);
  {
    std::fstream out(old_path, std::ios::binary | std::ios::in | std::ios::out);
    out.write(changed.data(), 1);
  }
  EXPECT_EQ(zolhost::kept_file(old_path), nullptr);
  seek_and_read(old_path, changed);

  // A file the room cannot take is read from the disk.
  zolhost::keep_read_files(1024);
  seek_and_read(fresh_path, content);

  // A file that is gone is not found.
  std::filesystem::remove(old_path);
  char reference[8] = {'G', 'O', 'N', 'E', ' ', ' ', ' ', ' '};
  ASSERT_EQ(HOST_CALL(yxrasgn)(reference, env(), "DISK    ", old_path.c_str(),
                               static_cast<int32_t>(old_path.size()), 0),
            0);
  zolhost::FileOpenOptions options{};
  options.open_mode = 33;
  HostFile* f = nullptr;
  EXPECT_EQ(HOST_CALL(yxropen)(&f, reference, env(), &options), zolhost::kFileNotFound);
  EXPECT_EQ(HOST_CALL(yxrdasg)(reference, env()), 0);
}

TEST_F(HostFiles, FileNames) {
  struct Compose {
    const char* name;
    const char* type;
    const char* path;
    const char* expected;
  };
  for (const Compose& c : {Compose{"DejaVuSans", "TTF     ", "/fonts", "/fonts/DejaVuSans.ttf"},
                           Compose{"out_1.png", "        ", "/tmp/d/", "/tmp/d/out_1.png"},
                           Compose{"out_1.png", "PNG     ", "", "out_1.png"},
                           Compose{"plain", nullptr, "/x", "/x/plain"}}) {
    char output[1024];
    int32_t length = sizeof output;
    ASSERT_EQ(HOST_CALL(yxname)(output, &length, c.name, static_cast<int32_t>(std::strlen(c.name)), c.type, c.path,
                                static_cast<int32_t>(std::strlen(c.path))),
              0);
    EXPECT_EQ(std::string(output, static_cast<size_t>(length)), c.expected);
  }
  char tiny[4];
  int32_t tiny_length = sizeof tiny;
  EXPECT_NE(HOST_CALL(yxname)(tiny, &tiny_length, "long name", 9, nullptr, "/d", 2), 0);

  struct Split {
    const char* path;
    const char* name;
    const char* directory;
  };
  for (const Split& c : {Split{"/tmp/out/doc.svg", "doc.svg", "/tmp/out"}, Split{"doc.svg", "doc.svg", ""},
                         Split{"/doc.svg", "doc.svg", "/"}}) {
    char name[256];
    char directory[1024];
    int32_t name_length = sizeof name;
    int32_t directory_length = sizeof directory;
    ASSERT_EQ(HOST_CALL(yxname2)(name, &name_length, c.path, static_cast<int32_t>(std::strlen(c.path)), directory,
                                 &directory_length),
              0);
    EXPECT_EQ(std::string(name, static_cast<size_t>(name_length)), c.name);
    EXPECT_EQ(std::string(directory, static_cast<size_t>(directory_length)), c.directory);
  }
}

}  // namespace
}  // namespace zoltest
