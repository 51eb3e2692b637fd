// The substitute host: its anchor, tables, pools and recorder.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "host_catalog.h"
#include "host_control_blocks.h"
#include "zolhost.h"

namespace zolhost {


namespace {

Host* g_current = nullptr;

constexpr int kControlBlockAnchorEntries = 64;

PoolObject* kernel_create_pool(void* kernel, const uint64_t* /*attributes*/, int32_t /*zero*/, const char* name) {
  if (kernel == nullptr || !Host::has_current()) return nullptr;
  Pool* pool = Host::current().create_named_pool(name != nullptr ? name : "");
  return pool != nullptr ? pool->object() : nullptr;
}

}  // namespace

Host& Host::current() {
  if (g_current == nullptr) throw std::logic_error("zolhost: no current host");
  return *g_current;
}

bool Host::has_current() { return g_current != nullptr; }

Host::Host() {
  previous_ = g_current;
  g_current = this;

  // The standard service vector (install_services), shared until a slot
  // changes: the module only reads it.
  groups_.resize(kServiceGroupCount);
  own_groups_.resize(kServiceGroupCount);
  for (int g = 0; g < kServiceGroupCount; ++g) groups_[g] = const_cast<void**>(standard_service_group(g));
  group_flags_.assign(kServiceGroupCount, 0xFF);

  for (int b = 0; b < 256; ++b) {
    case_fold_[b] = static_cast<uint8_t>(b < 128 ? std::toupper(b) : b);
    uint8_t cls = 0;
    if (b < 128) {
      if (std::isupper(b)) cls |= 0x01;
      if (std::islower(b)) cls |= 0x02;
      if (std::isdigit(b)) cls |= 0x04;
      if (std::isspace(b)) cls |= 0x08;
      if (std::ispunct(b)) cls |= 0x10;
      if (std::isxdigit(b)) cls |= 0x40;
    }
    char_class_[b] = cls;
  }

  // Translation tables of single-byte text: kind k is entry k + 2. Kind 1
  // lower-cases and kind 2 upper-cases ASCII and the Latin-1 letters
  // (0xC0-0xDE and 0xE0-0xFE, but the signs 0xD7 and 0xF7); kinds 0, 3
  // and 4 leave every byte as it is.
  translation_storage_.assign(7, std::vector<uint8_t>(256));
  for (int t = 0; t < 7; ++t)
    for (int b = 0; b < 256; ++b) translation_storage_[t][b] = static_cast<uint8_t>(b);
  for (int b = 0; b < 256; ++b) {
    const bool upper = (b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDE && b != 0xD7);
    const bool lower = (b >= 'a' && b <= 'z') || (b >= 0xE0 && b <= 0xFE && b != 0xF7);
    if (upper) translation_storage_[3][b] = static_cast<uint8_t>(b + 0x20);
    if (lower) translation_storage_[4][b] = static_cast<uint8_t>(b - 0x20);
  }
  translation_tables_.resize(7);
  for (int t = 0; t < 7; ++t) translation_tables_[t] = t < 2 ? nullptr : translation_storage_[t].data();

  // Encoding descriptors: every id is a single-byte encoding unless listed.
  // 20 UTF-8; 24 16-bit units; 29 Latin-1; 34 and 66 single-byte encodings with
  // right-to-left letters (text in them may be reordered).
  encodings_ = std::make_unique<EncodingRecord>();  // value-initialised: every byte 0
  for (auto& d : encodings_->descriptors) d.max_bytes_per_char = 1;
  encodings_->descriptors[kEncodingUtf8].kind = 1;
  encodings_->descriptors[kEncodingUtf8].max_bytes_per_char = 4;
  encodings_->descriptors[24].max_bytes_per_char = 2;  // the font engine's 16-bit units
  encodings_->encoding_id = kEncodingUtf8;
  text_settings_.flags = 1;  // UTF-8 text may hold multi-byte characters
  text_settings_.encoding = kEncodingUtf8;
  conversion_settings_.text_settings = &text_settings_;
  set_session_encoding(kEncodingUtf8);
  set_base_encoding(kEncodingUtf8);

  cb_anchor_list_.assign(kControlBlockAnchorEntries, nullptr);

  kernel_.create_pool = &kernel_create_pool;
  general_pool_ = std::make_unique<Pool>(this, "GENERAL", false);
  control_blocks_ = std::make_unique<ControlBlocks>(*this);
  cb_anchor_list_[kDefaultControlBlockAnchor] = control_blocks_->default_anchor();
  catalog_ = std::make_unique<Catalog>();

  anchor_.service_groups = groups_.data();
  anchor_.group_flags = group_flags_.data();
  anchor_.control_block_anchors = cb_anchor_list_.data();
  anchor_.case_fold_table = case_fold_;
  anchor_.char_class_table = char_class_;
  anchor_.general_pool = general_pool_->object();
  anchor_.conversion_settings = &conversion_settings_;
  anchor_.translation_tables = translation_tables_.data();
  anchor_.encodings = encodings_.get();
  anchor_.kernel_handle = &kernel_;
  process_anchor_.first_word = &process_anchor_;
}

Host::~Host() {
  states_.clear();
  catalog_.reset();
  control_blocks_.reset();
  named_pools_.clear();
  general_pool_.reset();
  g_current = previous_;
}

void** Host::own_group(int group) {
  if (own_groups_[group] == nullptr) {
    own_groups_[group] = std::make_unique<void*[]>(kServiceSlotsPerGroup);
    std::memcpy(own_groups_[group].get(), groups_[group], sizeof(void*) * kServiceSlotsPerGroup);
    groups_[group] = own_groups_[group].get();
  }
  return groups_[group];
}

void Host::set_session_encoding(int32_t id) {
  encodings_->session_encoding = id;
  text_settings_.encoding = id;
  // The session's text may hold multi-byte characters when its encoding does.
  const bool known = id >= 0 && id < kEncodingDescriptorCount;
  text_settings_.flags = known && encodings_->descriptors[id].max_bytes_per_char > 1 ? 1 : 0;
}

int Host::run_cleanups() { return control_blocks_->run_cleanups(); }

namespace {
std::string option_key(const std::string& name) {
  std::string key = name;
  for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return key;
}
}  // namespace

void Host::set_text_option(const std::string& name, const std::string& value) {
  text_options_[option_key(name)] = value;
}

void Host::clear_text_option(const std::string& name) { text_options_.erase(option_key(name)); }

const std::string* Host::text_option(const std::string& name) const {
  auto it = text_options_.find(option_key(name));
  return it != text_options_.end() ? &it->second : nullptr;
}

void Host::set_base_encoding(int32_t id) { encodings_->base_encoding = id; }

Pool* Host::create_named_pool(const std::string& name) {
  named_pools_.push_back(std::make_unique<Pool>(this, name, true));
  return named_pools_.back().get();
}

void Host::destroy_named_pool(Pool* pool) {
  for (auto it = named_pools_.begin(); it != named_pools_.end(); ++it) {
    if (it->get() == pool) {
      named_pools_.erase(it);
      return;
    }
  }
  throw std::logic_error("zolhost: destroy of a pool that is not a named pool");
}

void Host::track_pool(Pool* pool) { pools_.push_back(pool); }

void Host::untrack_pool(Pool* pool) {
  for (auto it = pools_.begin(); it != pools_.end(); ++it) {
    if (*it == pool) {
      pools_.erase(it);
      return;
    }
  }
}

std::vector<std::pair<std::string, int64_t>> Host::pools_with_blocks() const {
  std::vector<std::pair<std::string, int64_t>> out;
  for (const Pool* p : pools_)
    if (p->live_blocks() != 0) out.emplace_back(p->name(), p->live_blocks());
  return out;
}

// What the driver says reaches the host's lines whole (its own text and
// the outside text in it, a typeface or a path, formatted together): the
// line is kept as a message shows it, so that no control byte of the
// outside text reaches a terminal and a NUL cuts nothing.
void Host::add_log(std::string line) {
  line = printable_text(line);
  if (echo_) std::fprintf(stderr, "%s\n", line.c_str());
  log_.push_back(std::move(line));
}

void Host::add_trace(std::string line) {
  line = printable_text(line);
  if (echo_) std::fprintf(stderr, "%s\n", line.c_str());
  trace_.push_back(std::move(line));
}

void Host::add_message(int32_t component, int32_t number, std::string text) {
  text = printable_text(text);
  if (echo_) std::fprintf(stderr, "%s\n", text.c_str());
  messages_.push_back(HostMessage{component, number, std::move(text)});
}

// ------------------------------------------------------------------ tasks

Task::Task(Host* host, const std::string& name) : pool_(std::make_unique<Pool>(host, name, false)) {
  std::memcpy(env_.eyecatcher, "TASKENV ", 8);
  env_.host_task = this;
  env_.pool = pool_->object();
}

Task::~Task() = default;

Task* Task::from(TaskEnvironment* env) { return static_cast<Task*>(env->host_task); }

// ---------------------------------------------------------------- devices

Device::Device(Task& task, const std::string& printer_name) {
  record_.device_record = &record_;
  record_.env = task.env();
  record_.color_device = 1;
  const size_t n = printer_name.size() < sizeof record_.device_name ? printer_name.size() : sizeof record_.device_name;
  std::memcpy(record_.device_name, printer_name.data(), n);
  record_.device_name_length = static_cast<int16_t>(n);
  std::memcpy(record_.output_file, "SVGOUT  ", 8);
}

}  // namespace zolhost
