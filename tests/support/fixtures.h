// Test fixtures shared by every test folder.
//
// HostFixture: a fresh substitute host (its own anchor), one task with its
// pool, and one device record; pools count blocks and fail on demand, and
// the host records its log, trace lines and messages.
// ModuleFixture: HostFixture plus the driver module loaded as the host loads
// it (dlopen, mcn_main, the driver entry), entered with this test's anchor.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host_tasks.h"
#include "loader.h"
#include "zolhost.h"

namespace zoltest {

class HostFixture : public ::testing::Test {
 protected:
  HostFixture();
  ~HostFixture() override;

  zolhost::Host& host() { return *host_; }
  zolhost::Task& task() { return *task_; }
  zolhost::TaskEnvironment* env() { return task_->env(); }
  zolhost::Device& device() { return *device_; }
  zolhost::DeviceRecord* record() { return device_->record(); }
  zolhost::DeviceHandle* handle() { return device_->handle(); }

  // Runs `call` at the call boundary: the status it returns, or the status
  // the task ended with through xexit (then `exited()` is true).
  int32_t boundary(const std::function<int32_t()>& call);
  bool exited() const { return exited_; }

  // Every pool of the host is empty (names the pools that are not).
  ::testing::AssertionResult pools_empty() const;

  // Loads registry file text into this host's registry, over the built-in
  // default unless `over_default` is false; a fault in the text fails the test.
  void load_registry(const std::string& text, bool over_default = true);

 private:
  std::unique_ptr<zolhost::Host> host_;
  std::unique_ptr<zolhost::Task> task_;
  std::unique_ptr<zolhost::Device> device_;
  bool exited_ = false;
};

class ModuleFixture : public HostFixture {
 protected:
  ModuleFixture();

  static zolhost::ModuleLoader& loader();
  const zolhost::DeviceEntryVector& dev() { return loader().device(); }
  const zolhost::UserAggregateVector& agg() { return loader().aggregate(); }
};

}  // namespace zoltest
