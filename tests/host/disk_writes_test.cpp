// Files of the disk written by what stands at their path (absent, a regular
// file, a link, a dangling link, a FIFO, a character device, a directory),
// images held until their document is delivered (and put back when it
// cannot take its place), a destination held by one writer at a time,
// names up to the system's limit, and what killed processes left reclaimed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fixtures.h"
#include "host/files.h"
#include "host/images.h"
#include "host_disk_writes.h"
#include "host_files.h"
#include "temp_folder.h"
#include "test_image.h"

namespace zoltest {
namespace {

namespace fs = std::filesystem;

mode_t umask_now() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// What stands at a path: "absent", "file", "link", "fifo", "char", "dir".
std::string kind_of(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return "absent";
  if (S_ISLNK(st.st_mode)) return "link";
  if (S_ISREG(st.st_mode)) return "file";
  if (S_ISFIFO(st.st_mode)) return "fifo";
  if (S_ISCHR(st.st_mode)) return "char";
  if (S_ISDIR(st.st_mode)) return "dir";
  return "other";
}

mode_t mode_of(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The names in a folder, sorted.
std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A process id that no process has now: a child that has ended and been
// waited for.
pid_t ended_pid() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

// Makes a device node; false when the system does not permit it here.
bool make_device(const std::string& path, unsigned major_number, unsigned minor_number) {
  return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(major_number, minor_number)) == 0;
}

class DiskWrites : public HostFixture {
 protected:
  // Writes `content` to `path` as the host writes a document's destination:
  // opened through its reference, one record, closed. The close's status
  // (or the opening's when it fails).
  int32_t write_destination(const std::string& path, const std::string& content) {
    zolhost::set_file_path(host(), "DEST", path);
    auto* open = reinterpret_cast<zolhost::yxropen_fn*>(host().service(zolhost::kService_yxropen));
    auto* close = reinterpret_cast<zolhost::yxclose_fn*>(host().service(zolhost::kService_yxclose));
    zolhost::FileOpenOptions options{};
    options.open_mode = 0x1112;
    zolhost::HostFile* f = nullptr;
    const int32_t opened = open(&f, "DEST    ", env(), &options);
    if (opened != 0) return opened;
    auto* write = reinterpret_cast<zolhost::FileWrite>(f->handle_routines[zolhost::kHandleWriteRoutine]);
    const int32_t written =
        write(f, reinterpret_cast<const uint8_t*>(content.data()), static_cast<int64_t>(content.size()), 0);
    const int32_t closed = close(f);
    return written != 0 ? written : closed;
  }
  // The last file problem the host noted, or "".
  std::string last_problem() {
    const auto& problems = zolhost::file_problems(host());
    return problems.empty() ? "" : problems.back();
  }

  TempFolder temp_{"zoldest"};
  std::string dir_ = temp_.path();
};

// Each kind of destination: the status, what stands at the path afterwards
// (its kind and mode), what the bytes reached, and nothing else left in the
// folder.
TEST_F(DiskWrites, TheDestinationKeepsItsKind) {
  const mode_t fresh = 0666 & ~umask_now();
  enum Setup { kAbsent, kRegular0640, kLink, kDanglingLink, kFifo, kNullDevice, kFullDevice, kDirectory, kLongName };
  struct Case {
    const char* what;
    Setup setup;
    int32_t status;
    const char* kind;      // what stands at the path afterwards
    mode_t mode;           // its mode (through a link: the target's); 0: not looked at
    bool content_at_path;  // the path (or the link's target) holds the new content
    const char* problem;   // the end of the problem noted ("" : none)
  };
  const Case cases[] = {
      {"absent", kAbsent, 0, "file", fresh, true, ""},
      {"regular 0640", kRegular0640, 0, "file", 0640, true, ""},
      {"link to a regular file", kLink, 0, "link", 0600, true, ""},
      {"dangling link", kDanglingLink, 0, "link", fresh, true, ""},
      {"FIFO with a reader", kFifo, 0, "fifo", 0, false, ""},
      {"character device (null)", kNullDevice, 0, "char", 0, false, ""},
      {"character device (full)", kFullDevice, zolhost::kFileIo, "char", 0, false, ": No space left on device"},
      {"directory", kDirectory, zolhost::kFileOpen, "dir", 0, false, ": Is a directory"},
      {"name of 255 bytes", kLongName, 0, "file", fresh, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_);
    fs::create_directories(dir_ + "/targets");
    std::string path = dir_ + "/out.svg";
    std::string target = path;  // where the content lands
    std::string read_back;      // what a FIFO's reader got
    std::thread reader;
    switch (c.setup) {
      case kAbsent:
        break;
      case kRegular0640:
        write_file(path, "earlier");
        ::chmod(path.c_str(), 0640);
        break;
      case kLink:
        target = dir_ + "/targets/real.svg";
        write_file(target, "earlier");
        ::chmod(target.c_str(), 0600);
        fs::create_symlink("targets/real.svg", path);
        break;
      case kDanglingLink:
        target = dir_ + "/targets/made.svg";
        fs::create_symlink("targets/made.svg", path);
        break;
      case kFifo:
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        reader = std::thread([&] { read_back = read_file(path); });
        break;
      case kNullDevice:
      case kFullDevice:
        if (!make_device(path, 1, c.setup == kNullDevice ? 3 : 7)) {
          std::printf("mknod is not permitted here (%s): the device case is skipped\n", std::strerror(errno));
          continue;
        }
        break;
      case kDirectory:
        fs::create_directories(path + "/inside");
        break;
      case kLongName:
        path = target = dir_ + "/" + std::string(251, 'n') + ".svg";
        break;
    }
    const std::string content = "new document " + std::string(c.what);
    const size_t problems = zolhost::file_problems(host()).size();
    EXPECT_EQ(write_destination(path, content), c.status) << last_problem();
    if (reader.joinable()) reader.join();
    EXPECT_EQ(kind_of(path), c.kind);
    if (c.mode != 0) {
      EXPECT_EQ(mode_of(target), c.mode) << std::oct << mode_of(target);
    }
    if (c.content_at_path) {
      EXPECT_EQ(read_file(target), content);
    }
    if (c.setup == kFifo) {
      EXPECT_EQ(read_back, content);
    }
    if (c.setup == kLink || c.setup == kDanglingLink) {
      EXPECT_EQ(fs::read_symlink(path).string(), target.substr(dir_.size() + 1));
    }
    const std::string problem = zolhost::file_problems(host()).size() > problems ? last_problem() : "";
    if (*c.problem == '\0') {
      EXPECT_EQ(problem, "");
    } else {
      EXPECT_EQ(problem, "cannot write " + path + c.problem);
    }
    // Nothing beside the path or its target.
    EXPECT_EQ(names_in(dir_), (std::vector<std::string>{fs::path(path).filename().string(), "targets"}));
    const std::vector<std::string> targets = names_in(dir_ + "/targets");
    EXPECT_LE(targets.size(), 1u);
  }
}

// Images begun on a device are held beside their paths and travel with the
// device's document, as one: placed just before it when it takes its
// place; removed (earlier files of their names untouched) when it fails,
// when the document's temporary file goes without a copy, or when the host
// ends; put back as they were when the document, or one of them, cannot
// take its place (a folder took it while the document was copied).
TEST_F(DiskWrites, ImagesTravelWithTheirDocument) {
  enum Ending { kDelivered, kWriteFails, kNoCopy, kHostEnds, kDocumentTaken, kImageTaken };
  for (const Ending ending : {kDelivered, kWriteFails, kNoCopy, kHostEnds, kDocumentTaken, kImageTaken}) {
    SCOPED_TRACE(ending);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const std::string doc = dir_ + "/doc.svg";
    const std::string image = dir_ + "/doc_1.png";   // stood there before
    const std::string added = dir_ + "/doc_2.png";   // did not
    write_file(doc, "earlier document");
    write_file(image, "earlier image");
    auto host = std::make_unique<zolhost::Host>();
    auto task = std::make_unique<zolhost::Task>(host.get(), "IMAGES");
    auto device = std::make_unique<zolhost::Device>(*task, "SVG");
    zolhost::set_output_path(*host, *device, doc);
    auto service = [&](zolhost::ServiceSlot slot) { return host->service(slot); };

    // The image writer, as the driver runs it for an image begun on the device.
    void* module = nullptr;
    ASSERT_EQ(reinterpret_cast<zolhost::wiloadv_fn*>(service(zolhost::kService_wiloadv))(&module, "ZOLZIMG ", 16384,
                                                                                          1, 0, 1),
              0);
    void* routine = nullptr;
    ASSERT_EQ(reinterpret_cast<zolhost::viidb2g_fn*>(service(zolhost::kService_viidb2g))(module, &routine), 0);
    zolhost::ImageWriter* w = reinterpret_cast<zolhost::ImageWriterInterface>(routine)(0, 0);
    w->module = module;
    w->options |= zolhost::kImageWriterReplace;
    ASSERT_EQ(w->init(w, w->context), 0);
    TestImage picture = TestImage::direct(2, 2, 3, std::vector<uint8_t>(12, 0x40));
    picture.record.device = device->handle();
    void* take[] = {&picture.record};
    ASSERT_EQ(w->operation(w, zolhost::kImageTake, 1, take), 0);
    for (const std::string& path : {image, added}) {
      void* write[] = {const_cast<char*>(path.c_str()), const_cast<char*>("format=PNG")};
      ASSERT_EQ(w->operation(w, zolhost::kImageWriteFile, 2, write), 0);
    }
    w->release(w);
    reinterpret_cast<zolhost::widelet_fn*>(service(zolhost::kService_widelet))(module, 0);
    // Held: the earlier file is still there, the new ones beside it.
    EXPECT_EQ(read_file(image), "earlier image");
    EXPECT_EQ(kind_of(added), "absent");
    EXPECT_EQ(zolhost::held_file_count(*host), 2);

    // The document's temporary file, then its copy to the destination.
    char temporary[8];
    auto* assign = reinterpret_cast<zolhost::yxrasgn_fn*>(service(zolhost::kService_yxrasgn));
    auto* release = reinterpret_cast<zolhost::yxrdasg_fn*>(service(zolhost::kService_yxrdasg));
    auto* open = reinterpret_cast<zolhost::yxropen_fn*>(service(zolhost::kService_yxropen));
    auto* close = reinterpret_cast<zolhost::yxclose_fn*>(service(zolhost::kService_yxclose));
    ASSERT_EQ(assign(temporary, task->env(), "TEMP    ", nullptr, 0, 0), 0);
    std::string problem;
    if (ending == kNoCopy) {
      EXPECT_EQ(release(temporary, task->env()), 0);
    } else {
      zolhost::FileOpenOptions options{};
      options.open_mode = 0x1112;
      zolhost::HostFile* f = nullptr;
      ASSERT_EQ(open(&f, device->record()->output_file, task->env(), &options), 0);
      if (ending == kWriteFails) zolhost::fail_record_write(*host, 1);
      auto* put = reinterpret_cast<zolhost::FileWrite>(f->handle_routines[zolhost::kHandleWriteRoutine]);
      put(f, reinterpret_cast<const uint8_t*>("new document"), 12, 0);
      EXPECT_EQ(release(temporary, task->env()), 0);  // while the copy is open: nothing settles
      EXPECT_EQ(zolhost::held_file_count(*host), 2);
      if (ending == kDocumentTaken) {
        fs::remove(doc);
        fs::create_directory(doc);
      }
      if (ending == kImageTaken) fs::create_directory(added);
      if (ending != kHostEnds) {
        EXPECT_EQ(close(f), ending == kDelivered ? 0 : zolhost::kFileIo);
      }
      const auto& problems = zolhost::file_problems(*host);
      if (!problems.empty()) problem = problems.back();
    }
    device.reset();
    task.reset();
    host.reset();
    const bool delivered = ending == kDelivered;
    if (ending == kDocumentTaken) {
      EXPECT_EQ(kind_of(doc), "dir");
      EXPECT_EQ(problem, "cannot write " + doc + ": Is a directory");
    } else {
      EXPECT_EQ(read_file(doc), delivered ? "new document" : "earlier document");
    }
    if (ending == kImageTaken) {
      EXPECT_EQ(problem, "cannot write " + added + ": Is a directory");
    }
    EXPECT_EQ(read_file(image).substr(1, 3), delivered ? "PNG" : "arl");
    EXPECT_EQ(kind_of(added), delivered ? "file" : ending == kImageTaken ? "dir" : "absent");
    std::vector<std::string> names = {"doc.svg", "doc_1.png"};
    if (delivered || ending == kImageTaken) names.push_back("doc_2.png");
    EXPECT_EQ(names_in(dir_), names);
  }
}

// A destination is held by one writer at a time, the others waiting; its
// lock file goes with its holder, and one that a killed holder left goes
// with the next write of that destination.
TEST_F(DiskWrites, ADestinationIsHeldByOneWriterAtATime) {
  const std::string doc = dir_ + "/doc.svg";
  zolhost::DestinationLock first;
  ASSERT_TRUE(zolhost::lock_destination(doc, &first));
  EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"doc.svg.zollock"}));
  std::atomic<bool> taken{false};
  std::thread second([&] {
    zolhost::DestinationLock lock;
    EXPECT_TRUE(zolhost::lock_destination(doc, &lock));
    taken = true;
    zolhost::unlock_destination(&lock);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(taken);
  zolhost::unlock_destination(&first);
  second.join();
  EXPECT_TRUE(taken);
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{});
  write_file(dir_ + "/doc.svg.zollock", "");
  EXPECT_EQ(write_destination(doc, "document"), 0);
  EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"doc.svg"}));
}

// An image that cannot be written is a file problem naming its path and the
// system's reason.
TEST_F(DiskWrites, AnImageThatCannotBeWrittenNamesItsPathAndReason) {
  const std::string image = dir_ + "/no folder/doc_1.png";
  void* module = nullptr;
  auto* load = reinterpret_cast<zolhost::wiloadv_fn*>(host().service(zolhost::kService_wiloadv));
  auto* interface = reinterpret_cast<zolhost::viidb2g_fn*>(host().service(zolhost::kService_viidb2g));
  ASSERT_EQ(load(&module, "ZOLZIMG ", 16384, 1, 0, 1), 0);
  void* routine = nullptr;
  ASSERT_EQ(interface(module, &routine), 0);
  zolhost::ImageWriter* w = reinterpret_cast<zolhost::ImageWriterInterface>(routine)(0, 0);
  w->module = module;
  w->options |= zolhost::kImageWriterReplace;
  ASSERT_EQ(w->init(w, w->context), 0);
  TestImage picture = TestImage::direct(1, 1, 3, std::vector<uint8_t>(3, 0));
  void* take[] = {&picture.record};
  ASSERT_EQ(w->operation(w, zolhost::kImageTake, 1, take), 0);
  void* write[] = {const_cast<char*>(image.c_str()), const_cast<char*>("format=PNG")};
  EXPECT_EQ(w->operation(w, zolhost::kImageWriteFile, 2, write), zolhost::kFileOpen);
  w->release(w);
  reinterpret_cast<zolhost::widelet_fn*>(host().service(zolhost::kService_widelet))(module, 0);
  EXPECT_EQ(last_problem(), "cannot write " + image + ": No such file or directory");
}

// What a killed process left (a file beside a target, a temporary folder in
// TMPDIR, both carrying its id) goes with the next write in that place; what
// a live process has there stays, and so does a file of another form.
TEST_F(DiskWrites, WhatKilledProcessesLeftIsReclaimed) {
  const pid_t dead = ended_pid();
  const std::string live = std::to_string(::getppid());
  const std::string left = "doc.svg.zolpart-" + std::to_string(dead) + "-7";
  const std::string running = "doc.svg.zolpart-" + live + "-7";
  const std::string unlike = "doc.svg.zolpart-x" + std::to_string(dead) + "-7";
  // Of this process's id but not made by it: an earlier process of the same
  // id left it.
  const std::string same_id = "doc.svg.zolpart-" + std::to_string(::getpid()) + "-7";
  for (const std::string& name : {left, running, unlike, same_id})
    write_file(dir_ + "/" + name, "part of a document");
  EXPECT_EQ(write_destination(dir_ + "/doc.svg", "document"), 0);
  EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"doc.svg", running, unlike}));

  const std::string base = dir_ + "/tmp";
  const std::string old_folder = base + "/zolhost-" + std::to_string(dead) + "-a1B2c3";
  const std::string live_folder = base + "/zolhost-" + live + "-a1B2c3";
  const std::string same_id_folder = base + "/zolhost-" + std::to_string(::getpid()) + "-a1B2c3";
  fs::create_directories(old_folder);
  fs::create_directories(live_folder);
  fs::create_directories(same_id_folder);
  write_file(old_folder + "/h1.1-t000001.tmp", std::string(100000, 'x'));
  const std::string mine = zolhost::make_process_folder(base);
  ASSERT_FALSE(mine.empty());
  EXPECT_EQ(mine.rfind(base + "/zolhost-" + std::to_string(::getpid()) + "-", 0), 0u) << mine;
  EXPECT_FALSE(fs::exists(old_folder));
  EXPECT_FALSE(fs::exists(same_id_folder));
  EXPECT_TRUE(fs::exists(live_folder));
  // A folder this process made stays while it lives.
  const std::string again = zolhost::make_process_folder(base);
  EXPECT_TRUE(fs::exists(mine));
  fs::remove(mine);
  fs::remove(again);
}

}  // namespace
}  // namespace zoltest
