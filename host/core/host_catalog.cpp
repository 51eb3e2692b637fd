// Catalog members as files: xhoopen, xhoread, xhowrit, xhoclos, xlmread.
#include "host_catalog.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "zolhost.h"

namespace zolhost {

namespace {

// Longest record a member may hold when the writer names no limit.
constexpr int64_t kLongestRecord = 32767;

struct Record {
  int16_t tag;
  std::vector<uint8_t> bytes;
};

bool allowed_name(const std::string& s) {
  if (s.empty() || s.size() > 32) return false;
  for (unsigned char c : s)
    if (!std::isalnum(c) && c != '_' && c != '$' && c != '#' && c != '@' && c != '-') return false;
  return true;
}

std::string upper_trimmed(const char* text, size_t length) {
  std::string s(text, length);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

void put_le(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

uint64_t get_le(const std::string& in, size_t at, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
  return v;
}

// Parses a member file; false when it is damaged.
bool parse_records(const std::string& data, std::vector<Record>* records) {
  size_t at = 0;
  while (at < data.size()) {
    if (data.size() - at < 6) return false;
    const auto tag = static_cast<int16_t>(get_le(data, at, 2));
    const uint64_t length = get_le(data, at + 2, 4);
    at += 6;
    if (length > data.size() - at) return false;
    records->push_back(Record{tag, std::vector<uint8_t>(data.begin() + static_cast<std::ptrdiff_t>(at),
                                                        data.begin() + static_cast<std::ptrdiff_t>(at + length))});
    at += length;
  }
  return true;
}

}  // namespace

struct Catalog::Member {
  int32_t access = 0;
  std::string path;
  int64_t record_limit = kLongestRecord;
  std::vector<Record> records;
  size_t next = 0;
};

Catalog::Catalog() {
  std::error_code ec;
  std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
  if (ec) tmp = "/tmp";
  folder_ = (tmp / "zolhost-catalog").string();
}

Catalog::~Catalog() = default;

std::string Catalog::member_path(const std::string& name, const std::string& type) const {
  if (!allowed_name(name) || !allowed_name(type)) return "";
  return (std::filesystem::path(folder_) / (name + "." + type)).string();
}

void* Catalog::add(std::unique_ptr<Member> member) {
  void* handle = member.get();
  open_.emplace(handle, std::move(member));
  return handle;
}

Catalog::Member* Catalog::find(void* handle) const {
  auto it = open_.find(handle);
  return it != open_.end() ? it->second.get() : nullptr;
}

void Catalog::remove(void* handle) { open_.erase(handle); }

namespace svc {

// Opens a member for reading (it must exist) or writing (it is replaced
// when closed). The handle leads to the host's member.
int32_t xhoopen(int32_t /*zero*/, void* request, void** handle) {
  if (request == nullptr || handle == nullptr) return kCatalogRequest;
  auto* r = static_cast<CatalogOpenRequest*>(request);
  *handle = nullptr;
  const int32_t length = r->name_length;
  if (length <= 0 || length > static_cast<int32_t>(sizeof r->name)) return kCatalogRequest;
  Catalog& catalog = Host::current().catalog();
  const std::string path =
      catalog.member_path(upper_trimmed(r->name, static_cast<size_t>(length)), upper_trimmed(r->type, sizeof r->type));
  if (path.empty()) return kCatalogRequest;

  auto member = std::make_unique<Catalog::Member>();
  member->path = path;
  member->access = r->access;
  if (r->access == kCatalogRead) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return kMemberNotFound;
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!parse_records(data, &member->records)) return kFileIo;
  } else if (r->access == kCatalogWrite) {
    if (r->record_limit > 0) member->record_limit = r->record_limit;
  } else {
    return kCatalogRequest;
  }
  *handle = catalog.add(std::move(member));
  return kOk;
}

// The next record: at most the request's length in bytes (256 when it
// gives none), its tag, and the bytes delivered in the length.
int32_t xhoread(void* handle, void* request) {
  Catalog::Member* m = Host::current().catalog().find(handle);
  auto* r = static_cast<CatalogRecordRequest*>(request);
  if (m == nullptr || r == nullptr || r->buffer == nullptr || m->access != kCatalogRead) return kCatalogRequest;
  if (m->next >= m->records.size()) return kMemberEnd;
  const Record& record = m->records[m->next++];
  const int64_t room = r->length > 0 ? r->length : kTranslateTableSize;
  const int64_t n = std::min<int64_t>(room, static_cast<int64_t>(record.bytes.size()));
  if (n > 0) std::memcpy(r->buffer, record.bytes.data(), static_cast<size_t>(n));
  r->length = n;
  r->tag = record.tag;
  return kOk;
}

// Adds a record to a member opened for writing.
int32_t xhowrit(void* handle, void* request) {
  Catalog::Member* m = Host::current().catalog().find(handle);
  auto* r = static_cast<CatalogRecordRequest*>(request);
  if (m == nullptr || r == nullptr || m->access != kCatalogWrite) return kCatalogRequest;
  if (r->length < 0 || r->length > m->record_limit || (r->length > 0 && r->buffer == nullptr)) return kCatalogRequest;
  const auto* bytes = static_cast<const uint8_t*>(r->buffer);
  m->records.push_back(Record{r->tag, std::vector<uint8_t>(bytes, bytes + r->length)});
  return kOk;
}

// Closes a member; a member opened for writing is written now.
int32_t xhoclos(void* handle, int32_t /*zero*/) {
  Catalog& catalog = Host::current().catalog();
  Catalog::Member* m = catalog.find(handle);
  if (m == nullptr) return kCatalogRequest;
  int32_t status = kOk;
  if (m->access == kCatalogWrite) {
    std::string data;
    for (const Record& record : m->records) {
      put_le(data, static_cast<uint16_t>(record.tag), 2);
      put_le(data, record.bytes.size(), 4);
      data.append(record.bytes.begin(), record.bytes.end());
    }
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(m->path).parent_path(), ec);
    const std::string temporary = m->path + ".new";
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    out.close();
    if (!out) {
      std::filesystem::remove(temporary, ec);
      status = kFileIo;
    } else {
      std::filesystem::rename(temporary, m->path, ec);
      if (ec) {
        std::filesystem::remove(temporary, ec);
        status = kFileIo;
      }
    }
  }
  catalog.remove(handle);
  return status;
}

// Reads a whole member (its records' bytes in order) into the request's
// buffer, whose room is the request's length. The number of bytes read, or
// a failure when the member was not opened for reading or does not fit.
int32_t xlmread(void* member, void* request) {
  Catalog::Member* m = Host::current().catalog().find(member);
  auto* r = static_cast<CatalogRecordRequest*>(request);
  if (m == nullptr || r == nullptr || r->buffer == nullptr || r->length <= 0 || m->access != kCatalogRead)
    return kCatalogRequest;
  int64_t total = 0;
  for (const Record& record : m->records) total += static_cast<int64_t>(record.bytes.size());
  if (total > r->length || total > INT32_MAX) return kCatalogRequest;
  auto* out = static_cast<uint8_t*>(r->buffer);
  for (const Record& record : m->records) {
    if (!record.bytes.empty()) std::memcpy(out, record.bytes.data(), record.bytes.size());
    out += record.bytes.size();
  }
  return static_cast<int32_t>(total);
}

}  // namespace svc

}  // namespace zolhost
