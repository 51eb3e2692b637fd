/*
 * Gives a test a host, a task and a device built on one another, and turns a task exit thrown
 * inside a call into a plain status. The module loader is made once for the process, and every
 * module test enters it with its own host.
 */
#include "fixtures.h"

#include "host_registry.h"

namespace zoltest {

HostFixture::HostFixture()
    : host_(std::make_unique<zolhost::Host>()),
      task_(std::make_unique<zolhost::Task>(host_.get(), "TASK")),
      device_(std::make_unique<zolhost::Device>(*task_, "SVG")) {}

HostFixture::~HostFixture() {
  // The device was made from the task and the task from the host, so they go in the opposite
  // order.
  device_.reset();
  task_.reset();
  host_.reset();
}

int32_t HostFixture::boundary(const std::function<int32_t()>& call) {
  // Cleared first, so that exited() tells of the latest call only.
  exited_ = false;
  try {
    return call();
  } catch (const zolhost::TaskExit& exit) {
    exited_ = true;
    return exit.status;
  }
}

::testing::AssertionResult HostFixture::pools_empty() const {
  const auto busy = host_->pools_with_blocks();
  if (busy.empty()) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure() << "pools still holding blocks:";
  for (const auto& [name, count] : busy) failure << " " << name << "=" << count;
  return failure;
}

void HostFixture::load_registry(const std::string& text, bool over_default) {
  std::string error;
  if (!zolhost::load_registry_text(*host_, text, "test registry", &error, over_default)) ADD_FAILURE() << error;
}

ModuleFixture::ModuleFixture() {
  zolhost::ModuleLoader& l = loader();
  l.enter(host());
}

zolhost::ModuleLoader& ModuleFixture::loader() {
  static zolhost::ModuleLoader* instance = [] {
    auto* l = new zolhost::ModuleLoader();
    // This host lasts only for the load; the constructor then enters the module with the test's
    // own.
    zolhost::Host bootstrap;
    if (!l->load(bootstrap)) {
      ADD_FAILURE() << l->error();
    }
    return l;
  }();
  return *instance;
}

}  // namespace zoltest
