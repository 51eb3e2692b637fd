// What a host keeps besides its tables: its text options and named pools,
// the clean-ups it runs, and its records of the calls it served (the log,
// trace lines and messages, each the newest kRecordsKept: zolhost.h).
#include <algorithm>
#include <cctype>
#include <string>

#include "host_catalog.h"
#include "host_control_blocks.h"
#include "zolhost.h"

namespace zolhost {

int Host::run_cleanups() {
  if (program_refusal("run_cleanups") != kOk) return 0;
  if (HostTasks* tasks = this->tasks()) tasks->cleanups_run();
  return control_blocks_->run_cleanups();
}

namespace {
std::string option_key(const std::string& name) {
  std::string key = name;
  for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return key;
}
}  // namespace

void Host::set_text_option(const std::string& name, const std::string& value) {
  if (program_refusal("set_text_option") != kOk) return;
  text_options_[option_key(name)] = value;
}

void Host::clear_text_option(const std::string& name) {
  if (program_refusal("clear_text_option") != kOk) return;
  text_options_.erase(option_key(name));
}

const std::string* Host::text_option(const std::string& name) const {
  if (!serves_calling_thread()) return nullptr;
  auto it = text_options_.find(option_key(name));
  return it != text_options_.end() ? &it->second : nullptr;
}

Pool* Host::create_named_pool(const std::string& name) {
  if (program_refusal("create_named_pool") != kOk) return nullptr;
  named_pools_.push_back(std::make_unique<Pool>(this, name, true));
  return named_pools_.back().get();
}

void Host::destroy_named_pool(Pool* pool) {
  if (program_refusal("destroy_named_pool") != kOk) return;
  for (auto it = named_pools_.begin(); it != named_pools_.end(); ++it) {
    if (it->get() == pool) {
      named_pools_.erase(it);
      return;
    }
  }
  throw std::logic_error("zolhost: destroy of a pool that is not a named pool");
}

void Host::track_pool(Pool* pool) {
  std::lock_guard<std::mutex> lock(lists_);
  pools_.push_back(pool);
}

void Host::untrack_pool(Pool* pool) {
  std::lock_guard<std::mutex> lock(lists_);
  for (auto it = pools_.begin(); it != pools_.end(); ++it) {
    if (*it == pool) {
      pools_.erase(it);
      return;
    }
  }
}

std::vector<std::pair<std::string, int64_t>> Host::pools_with_blocks() const {
  std::vector<std::pair<std::string, int64_t>> out;
  if (!serves_calling_thread()) return out;
  std::lock_guard<std::mutex> lock(lists_);
  for (const Pool* p : pools_)
    if (p->live_blocks() != 0) out.emplace_back(p->name(), p->live_blocks());
  return out;
}

// What the driver says reaches the host's lines whole (its own text and
// the outside text in it, a typeface or a path, formatted together): the
// line is kept as a message shows it, so that no control byte of the
// outside text reaches a terminal and a NUL cuts nothing.
void Host::add_log(std::string line) {
  if (program_refusal("add_log") != kOk) return;
  line = printable_text(line);
  if (echo_) std::fprintf(stderr, "%s\n", line.c_str());
  log_.push_back(std::move(line));
  keep_recent(log_);
  ++log_added_;
}

void Host::add_trace(std::string line) {
  if (program_refusal("add_trace") != kOk) return;
  line = printable_text(line);
  if (echo_) std::fprintf(stderr, "%s\n", line.c_str());
  trace_.push_back(std::move(line));
  keep_recent(trace_);
  ++trace_added_;
}

void Host::add_message(int32_t component, int32_t number, std::string text) {
  if (program_refusal("add_message") != kOk) return;
  text = printable_text(text);
  if (echo_) std::fprintf(stderr, "%s\n", text.c_str());
  messages_.push_back(HostMessage{component, number, std::move(text)});
  keep_recent(messages_);
  ++messages_added_;
}

}  // namespace zolhost
