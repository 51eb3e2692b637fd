// The substitute host's catalog: members kept as files in one folder.
//
// A member named NAME of type TYPE (trailing blanks dropped) is the file
// NAME.TYPE in the catalog folder. Member names are not case-sensitive: the
// host upper-cases them, so a member written as "danish" is read as
// "DANISH". Names and types are refused unless they are made of letters,
// digits and "_", "$", "#", "@", "-" (a name can never leave the folder).
//
// File format: the member's records one after the other, each a 16-bit tag
// and a 32-bit length (both little-endian) followed by the record's bytes.
// A member opened for writing is built in memory and written when it is
// closed (through a temporary file renamed into place), so readers never
// see half a member.
//
// The folder is a host setting: by default "zolhost-catalog" under the
// system's temporary folder; tests give each host a folder of their own.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "host/catalog.h"
#include "host/status.h"

namespace zolhost {

class Catalog {
 public:
  Catalog();
  ~Catalog();
  Catalog(const Catalog&) = delete;
  Catalog& operator=(const Catalog&) = delete;

  void set_folder(std::string folder) { folder_ = std::move(folder); }
  const std::string& folder() const { return folder_; }
  // The file of a member, or "" when the name or type is not allowed.
  std::string member_path(const std::string& name, const std::string& type) const;
  // Members opened and not yet closed.
  size_t open_members() const { return open_.size(); }

  // An opened member (what a handle leads to); defined with the routines.
  struct Member;
  void* add(std::unique_ptr<Member> member);
  Member* find(void* handle) const;
  void remove(void* handle);

 private:
  std::string folder_;
  std::map<void*, std::unique_ptr<Member>> open_;
};

}  // namespace zolhost
