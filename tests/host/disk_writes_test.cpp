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

#include "disk_fixture.h"
#include "host_disk_writes.h"
#include "host_set_delivery.h"

namespace zoltest {
namespace {

namespace fs = std::filesystem;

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

// An image that cannot be written is a file problem naming its path and the
// system's reason.
TEST_F(DiskWrites, AnImageThatCannotBeWrittenNamesItsPathAndReason) {
  const std::string image = dir_ + "/no folder/doc_1.png";
  EXPECT_EQ(write_image(image), zolhost::kFileOpen);
  EXPECT_EQ(last_problem(), "cannot write " + image + ": No such file or directory");
}

// A link is followed where the system's protected-links rule follows it:
// in a sticky folder that others may write, only a link of this user's or
// of the folder's owner; any other (also one met on the way from a link of
// this user's, one at a folder's name on the way, and a dangling one) is
// refused before anything is written, the problem naming the path and the
// link, and its target keeps its bytes.
// Outside such a folder every link is followed. The same for a document
// and an image. Links of other users are made as root.
TEST_F(DiskWrites, ALinkIsFollowedWhereTheProtectedLinksRuleFollowsIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "links of other users are made as root";
  constexpr uid_t kFolderOwner = 4901, kOther = 4902;
  const uid_t runner = ::geteuid();
  struct Case {
    const char* what;
    mode_t folder_mode;
    uid_t link_owner;
    bool dangling;
    bool by_way;        // the path is a link of the runner's to the other link
    bool followed;
    bool folder = false;  // the link is a folder's, on the way to the file
  };
  const Case cases[] = {
      {"another user's link, sticky folder others may write", 01777, kOther, false, false, false},
      {"another user's dangling link there", 01777, kOther, true, false, false},
      {"another user's link met on the way", 01777, kOther, false, true, false},
      {"the runner's own link there", 01777, runner, false, false, true},
      {"the folder owner's link there", 01777, kFolderOwner, false, false, true},
      {"another user's link, folder not sticky", 0777, kOther, false, false, true},
      {"another user's link, sticky folder others may not write", 01775, kOther, false, false, true},
      {"another user's folder link on the way, sticky folder others may write", 01777, kOther, false, false, false,
       true},
      {"the runner's own folder link on the way there", 01777, runner, false, false, true, true},
  };
  for (const bool image : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (image ? " (image)" : " (document)"));
      fs::remove_all(dir_);
      fs::create_directories(dir_ + "/shared");
      const std::string shared = dir_ + "/shared";
      ASSERT_EQ(::chown(shared.c_str(), kFolderOwner, 0), 0);
      ASSERT_EQ(::chmod(shared.c_str(), c.folder_mode), 0);
      const std::string mine = dir_ + "/mine.txt";
      if (!c.dangling) write_file(mine, "the runner's own file");
      const std::string name = c.folder ? "mine.txt" : image ? "doc_1.png" : "doc.svg";
      const std::string link = shared + "/" + (c.by_way ? "step" : c.folder ? "folder" : name);
      fs::create_symlink(c.folder ? dir_ : mine, link);
      ASSERT_EQ(::lchown(link.c_str(), c.link_owner, 0), 0);
      const std::string path = c.folder ? link + "/" + name : shared + "/" + name;
      if (c.by_way) fs::create_symlink("step", path);
      const int32_t status = image ? write_image(path) : write_destination(path, "new document");
      if (c.followed) {
        EXPECT_EQ(status, 0) << last_problem();
        EXPECT_EQ(read_file(mine).substr(0, image ? 4 : 12), image ? "\x89PNG" : "new document");
        continue;
      }
      EXPECT_EQ(status, zolhost::kFileOpen);
      const std::string reason =
          c.by_way || c.folder ? "the symbolic link " + link + " on its way" : "it is a symbolic link";
      EXPECT_EQ(last_problem(), "cannot write " + path + ": " + reason +
                                    " that belongs to another user in a sticky folder others may write (such a link "
                                    "is followed only when it is this user's or the folder owner's)");
      EXPECT_EQ(kind_of(mine), c.dangling ? "absent" : "file");
      if (!c.dangling) {
        EXPECT_EQ(read_file(mine), "the runner's own file");
      }
      std::vector<std::string> left = {c.folder ? "folder" : name};
      if (c.by_way) left.push_back("step");
      std::sort(left.begin(), left.end());
      EXPECT_EQ(names_in(shared), left);
    }
  }
}

}  // namespace
}  // namespace zoltest
