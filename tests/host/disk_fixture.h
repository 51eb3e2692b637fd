// What the tests of the host's disk writes and deliveries share: what
// stands at a path, the names in a folder, a host that writes a
// destination and an image as the driver has it do, and for the delivery
// of a set: a file prepared to be placed, the notes as the host shows
// them, and the set's fixture.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures.h"
#include "host/files.h"
#include "host/images.h"
#include "host_disk_writes.h"
#include "host_files.h"
#include "host_set_delivery.h"
#include "temp_folder.h"
#include "test_image.h"

namespace zoltest {

inline mode_t umask_now() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// What stands at a path: "absent", "file", "link", "fifo", "char", "dir".
inline std::string kind_of(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return "absent";
  if (S_ISLNK(st.st_mode)) return "link";
  if (S_ISREG(st.st_mode)) return "file";
  if (S_ISFIFO(st.st_mode)) return "fifo";
  if (S_ISCHR(st.st_mode)) return "char";
  if (S_ISDIR(st.st_mode)) return "dir";
  return "other";
}

inline mode_t mode_of(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A process id that no process has now: a child that has ended and been
// waited for.
inline pid_t ended_pid() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

// Makes a device node; false when the system does not permit it here.
inline bool make_device(const std::string& path, unsigned major_number, unsigned minor_number) {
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
  // Writes a PNG file of one pixel to `path` through the host's image
  // writer, for no device (it takes its place at once): the writer's answer.
  int32_t write_image(const std::string& path) {
    void* module = nullptr;
    auto* load = reinterpret_cast<zolhost::wiloadv_fn*>(host().service(zolhost::kService_wiloadv));
    auto* interface = reinterpret_cast<zolhost::viidb2g_fn*>(host().service(zolhost::kService_viidb2g));
    if (load(&module, "ZOLZIMG ", 16384, 1, 0, 1) != 0) return -1;
    void* routine = nullptr;
    if (interface(module, &routine) != 0) return -1;
    zolhost::ImageWriter* w = reinterpret_cast<zolhost::ImageWriterInterface>(routine)(0, 0);
    w->module = module;
    w->options |= zolhost::kImageWriterReplace;
    int32_t status = w->init(w, w->context);
    TestImage picture = TestImage::direct(1, 1, 3, std::vector<uint8_t>(3, 0));
    void* take[] = {&picture.record};
    if (status == 0) status = w->operation(w, zolhost::kImageTake, 1, take);
    void* write[] = {const_cast<char*>(path.c_str()), const_cast<char*>("format=PNG")};
    if (status == 0) status = w->operation(w, zolhost::kImageWriteFile, 2, write);
    w->release(w);
    reinterpret_cast<zolhost::widelet_fn*>(host().service(zolhost::kService_widelet))(module, 0);
    return status;
  }
  // The last file problem the host noted, or "".
  std::string last_problem() {
    const auto& problems = zolhost::file_problems(host());
    return problems.empty() ? "" : problems.back();
  }

  TempFolder temp_{"zoldest"};
  std::string dir_ = temp_.path();
};

// A file written beside `path` with `content` and sealed, ready to be
// placed; `unnamed`: an unnamed file where the file system has them.
inline zolhost::DiskWrite prepared(const std::string& path, const std::string& content, bool unnamed) {
  zolhost::DiskWrite w;
  EXPECT_TRUE(zolhost::begin_disk_write(path, unnamed, &w)) << path << ": " << std::strerror(errno);
  EXPECT_EQ(::write(w.fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
  EXPECT_TRUE(zolhost::seal_disk_write(&w));
  return w;
}

// The problems a delivery noted, as the host shows them.
inline std::vector<std::string> shown(const std::vector<zolhost::DeliveryNote>& notes) {
  std::vector<std::string> lines;
  for (const auto& n : notes) lines.push_back("cannot " + std::string(n.what) + " " + n.path + ": " + n.reason);
  return lines;
}

class SetDelivery : public DiskWrites {
 protected:
  void TearDown() override {
    zolhost::set_placing_observer(nullptr);
    zolhost::request_delivery_stop(0);
  }
};

}  // namespace zoltest
