// The current host as hosts come and go, the refusal of the calls of a
// thread the host does not serve, the devices' output references, the one
// list of statuses and the error log's line of a status.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <thread>

#include "binding/driver_status.h"
#include "fixtures.h"
#include "host/registry.h"
#include "host/status.h"
#include "host_control_blocks.h"
#include "host_files.h"
#include "host_tasks.h"
#include "temp_folder.h"
#include "zolhost.h"

namespace {

using namespace zolhost;

// A service routine as the module reaches it through an anchor.
template <typename F>
F* routine_at(const HostAnchor* anchor, ServiceSlot at) {
  return reinterpret_cast<F*>(anchor->service_groups[at.group][at.slot]);
}

// Whether a block of the anchor's general pool comes from `host`'s.
bool general_pool_of(const HostAnchor* anchor, Host& host) {
  PoolObject* pool = anchor->general_pool;
  void* block = pool->allocate(pool, 16, kAllocZeroed);
  const bool its = host.general_pool().owns(block);
  if (block != nullptr) pool->release(pool, block, 0, 4);
  return its;
}

// The anchor a module entered with a host keeps leading to the host that
// exists, whichever order hosts come and go in; with none, every routine
// it reaches does nothing and answers kNoHost, and no exception is thrown.
TEST(HostCurrent, FollowsTheHostThatExists) {
  auto host = std::make_unique<Host>();
  const HostAnchor* entered = host->anchor();
  KernelHandle* kernel = entered->kernel_handle;
  // A new host made before the old one goes.
  host = std::make_unique<Host>();
  EXPECT_EQ(&Host::current(), host.get());
  EXPECT_TRUE(general_pool_of(entered, *host));
  EXPECT_EQ(entered->encodings, host->anchor()->encodings);
  EXPECT_EQ(entered->control_block_anchors[kDefaultControlBlockAnchor], host->control_blocks().default_anchor());
  // The old one gone before the new one is made.
  host.reset();
  host = std::make_unique<Host>();
  EXPECT_EQ(&Host::current(), host.get());
  EXPECT_TRUE(general_pool_of(entered, *host));
  EXPECT_EQ(entered->kernel_handle, kernel);
  // Hosts gone out of the order they were made in.
  auto later = std::make_unique<Host>();
  host.reset();
  EXPECT_EQ(&Host::current(), later.get());
  EXPECT_TRUE(general_pool_of(entered, *later));
  later.reset();

  ASSERT_FALSE(Host::has_current());
  EXPECT_THROW(Host::current(), std::logic_error);  // a program's own call
  const int64_t refused = Host::refused_calls();
  testing::internal::CaptureStderr();
  RegistryKey key = nullptr;
  EXPECT_EQ(routine_at<yaaopen_fn>(entered, kService_yaaopen)(nullptr, nullptr, "CORE", 4, &key), kNoHost);
  EXPECT_EQ(routine_at<yprrlog_fn>(entered, kService_yprrlog)(nullptr, kOutOfMemory), kNoHost);
  int64_t number = 0;
  EXPECT_EQ(routine_at<yyrn6gf_fn>(entered, kService_yyrn6gf)(4481, 0, &number, 0, nullptr, 0), kNoHost);
  EXPECT_EQ(routine_at<xymheap_fn>(entered, kService_xymheap)(), nullptr);
  PoolObject* pool = entered->general_pool;
  EXPECT_EQ(pool->allocate(pool, 16, kAllocZeroed), nullptr);
  const uint64_t attributes[3] = {0x8000000000000000ull, 0, 0};
  EXPECT_EQ(kernel->create_pool(kernel, attributes, 0, "FTMEMORY"), nullptr);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Host::refused_calls(), refused + 6);
  EXPECT_NE(said.find("zolhost: yaaopen was refused (status 0x80003005): no host serves the module"),
            std::string::npos)
      << said;

  Host again;
  EXPECT_TRUE(general_pool_of(entered, again));
}

// A host serves one thread: another thread's calls of its routines, its
// pools' and its setters' do nothing and answer kOtherThread, until the
// host is handed over.
TEST(HostRefusal, AnotherThreadIsRefusedUntilTheHostIsHandedOver) {
  Host host;
  Task task(&host, "TASK");
  Device device(task, "SVG");
  auto yprrlog = routine_at<yprrlog_fn>(host.anchor(), kService_yprrlog);
  auto ypslstr = routine_at<ypslstr_fn>(host.anchor(), kService_ypslstr);
  PoolObject* pool = task.pool().object();
  const int64_t assigned = file_assignment_count(host);
  int32_t logged = 0, placed = -1, path = 0;
  void* block = &logged;
  testing::internal::CaptureStderr();
  std::thread([&] {
    logged = yprrlog(task.env(), kOutOfMemory);
    char room[8];
    placed = ypslstr(task.env(), room, sizeof room, "%s", 2, "x");  // a count: none placed
    block = pool->allocate(pool, 16, kAllocZeroed);
    path = set_output_path(host, device, "/somewhere/out.svg");
  }).join();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(logged, kOtherThread);
  EXPECT_EQ(placed, 0);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(path, kOtherThread);
  EXPECT_TRUE(host.log().empty());
  EXPECT_EQ(task.pool().live_blocks(), 0);
  EXPECT_EQ(file_assignment_count(host), assigned);
  EXPECT_NE(said.find("was refused (status 0x80003004): the host serves another thread"), std::string::npos) << said;

  std::thread([&] {
    host.serve_calling_thread();
    logged = yprrlog(task.env(), kOutOfMemory);
  }).join();
  EXPECT_EQ(logged, kOk);
  testing::internal::CaptureStderr();
  EXPECT_EQ(yprrlog(task.env(), kOutOfMemory), kOtherThread) << "handed over, it serves the other thread alone";
  EXPECT_TRUE(host.log().empty()) << "its log is read on the thread it serves";
  testing::internal::GetCapturedStderr();
  host.serve_calling_thread();
  EXPECT_EQ(host.log().size(), 1u);
  EXPECT_EQ(yprrlog(task.env(), kOutOfMemory), kOk);
}

// Every device has an output reference of its own; a program may name
// another that no other device holds; the path goes with the device.
TEST(DeviceOutputReference, EveryDeviceHasOneOfItsOwn) {
  Host host;
  Task task(&host, "TASK");
  Device first(task, "SVG");
  const int64_t assigned = file_assignment_count(host);
  {
    Device second(task, "SVG");
    Device third(task, "SVG");
    const std::set<std::string> references = {first.output_reference(), second.output_reference(),
                                              third.output_reference()};
    EXPECT_EQ(references.size(), 3u);
    for (const std::string& reference : references) EXPECT_EQ(reference.size(), 8u);

    const std::string before = second.output_reference();
    EXPECT_EQ(set_output_reference(second, first.output_reference()), kOutputReferenceTaken);
    EXPECT_EQ(second.output_reference(), before);
    EXPECT_EQ(set_output_reference(second, "MINE"), kOk);
    EXPECT_EQ(second.output_reference(), "MINE    ");
    EXPECT_EQ(set_output_reference(third, "MINE"), kOutputReferenceTaken);

    EXPECT_EQ(set_output_path(host, second, "/somewhere/second.svg"), kOk);
    EXPECT_EQ(set_output_path(host, third, "/somewhere/third.svg"), kOk);
    EXPECT_EQ(file_assignment_count(host), assigned + 2);
  }
  EXPECT_EQ(file_assignment_count(host), assigned) << "the paths went with their devices";
}

// The one list: a name and words for every status, one meaning a value.
TEST(StatusRow, EveryStatusHasANameAndWords) {
  std::set<int32_t> values;
  for (const StatusRow& row : kStatusRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.name[0], 'k');
    EXPECT_NE(row.text[0], '\0');
    EXPECT_TRUE(values.insert(row.status).second);
    EXPECT_EQ(status_row(row.status), &row);
  }
  const struct {
    int32_t status;
    const char* name;
  } cases[] = {
      {zolpdsvg::kNoDocument, "kNoDocument"},       {zolpdsvg::kDocumentOpen, "kDocumentOpen"},
      {zolpdsvg::kNothingDrawn, "kNothingDrawn"},   {zolpdsvg::kOutlineNotValid, "kOutlineNotValid"},
      {kOtherThread, "kOtherThread"},               {kNoHost, "kNoHost"},
      {code(0x80401006), "kFileNotFound"},  // a host's bits of its own outside the mask
      {code(0x80001234), ""},
  };
  for (const auto& c : cases) EXPECT_STREQ(status_name(c.status), c.name);
  EXPECT_NE(zolpdsvg::kNoDocument, zolpdsvg::kOutlineNotValid);
  EXPECT_FALSE(failed(zolpdsvg::kNothingDrawn));
  EXPECT_STREQ(status_text(code(0x80001234)), "a failure status the list does not name");
}

// The error log's line of a status gives its words; a file's failure names
// the file and the system's reason.
class Yprrlog : public zoltest::HostFixture {};

TEST_F(Yprrlog, AFileFailureNamesTheFileAndTheReason) {
  zoltest::TempFolder folder("yprrlog");
  const std::string path = folder.file("no/such/folder/out.svg");
  ASSERT_EQ(set_file_path(host(), "OUT", path), kOk);
  auto yxropen = routine_at<yxropen_fn>(host().anchor(), kService_yxropen);
  auto yprrlog = routine_at<yprrlog_fn>(host().anchor(), kService_yprrlog);
  HostFile* file = nullptr;
  FileOpenOptions options{};
  options.open_mode = 0x1112;
  const int32_t status = yxropen(&file, "OUT     ", env(), &options);
  ASSERT_EQ(status, kFileOpen);
  yprrlog(env(), status);
  yprrlog(env(), kOutOfMemory);
  ASSERT_EQ(host().log().size(), 2u);
  EXPECT_EQ(host().log()[0], "ERROR: status 0x80001001 (a file could not be opened): cannot write " + path +
                                 ": No such file or directory.");
  EXPECT_EQ(host().log()[1], "ERROR: status 0x80000803 (out of memory).");
}

}  // namespace
