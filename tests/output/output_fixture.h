// A host with its registry, files and options, and the module's core
// entered with that host's anchor; the device's output goes to a file in a
// directory of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "binding/globals.h"
#include "fixtures.h"
#include "host_files.h"
#include "host_options.h"
#include "host_registry.h"
#include "output/output.h"
#include "temp_folder.h"

namespace zoltest {

// Registry text that makes the "SVG" printer use the protocol "TEST" with
// these values, and the printer's "ADVANCED" values given.
inline std::string with_protocol(const std::string& protocol_values,
                                 const std::string& advanced_values = "Buffer Size = 64") {
  return "[CORE\\PRINTING\\PRINTERS\\SVG\\PRINTER SETUP\\OUTPUT]\nProtocol = \"TEST\"\n"
         "[CORE\\PRINTING\\PROTOCOLS\\TEST]\n" +
         protocol_values + "\n[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]\n" + advanced_values + "\n";
}

// The records of a destination written with a 2-byte length before each
// ("Length Size = 2").
inline std::vector<std::string> records_of(const std::string& d) {
  std::vector<std::string> records;
  for (size_t pos = 0; pos + 2 <= d.size();) {
    const size_t n = static_cast<uint8_t>(d[pos]) * 256u + static_cast<uint8_t>(d[pos + 1]);
    records.push_back(d.substr(pos + 2, n));
    pos += 2 + n;
  }
  return records;
}

class OutputFixture : public HostFixture {
 protected:
  OutputFixture() {
    mcn_main(host().anchor(), host().process_anchor());
    std::memcpy(record()->driver_class, "SVG", 3);
    destination_ = dir_ + "/out.svg";
    zolhost::set_output_path(host(), device(), destination_);
  }

  // Opens the output as the document prologue does.
  int32_t open(zolpdsvg::OutputControlBlock** block) {
    zolhost::FileOpenOptions options{};
    options.open_mode = 0x1012;
    options.record_format = zolpdsvg::yugprecfm(record());
    options.record_length = zolpdsvg::yugpbuffersize(record());
    options.value24 = 1;
    return zolpdsvg::yugpopn(record(), &options, 0, block);
  }

  const std::string& dir() const { return dir_; }
  const std::string& destination_path() const { return destination_; }
  bool destination_exists() const { return std::filesystem::exists(destination_); }
  std::string destination() const { return read_file(destination_); }

  // Nothing of an output is left: no block, no file open, no temporary
  // file, no registry key open.
  ::testing::AssertionResult nothing_left() {
    if (zolhost::open_file_count(host()) != 0) return ::testing::AssertionFailure() << "a file is still open";
    if (zolhost::temporary_file_count(host()) != 0)
      return ::testing::AssertionFailure() << "a temporary file is left";
    if (zolhost::registry(host()).open_handles() != 0)
      return ::testing::AssertionFailure() << "a registry key is still open";
    return pools_empty();
  }

 private:
  TempFolder temp_{"zolout"};
  std::string dir_ = temp_.path();
  std::string destination_;
};

// A converter that upper-cases ASCII letters and counts its calls.
struct UpperConverter {
  zolhost::Converter base{&UpperConverter::convert};
  int calls = 0;
  static int32_t convert(zolhost::Converter* self, const uint8_t* source, int32_t length, uint8_t* destination,
                         int64_t* room) {
    reinterpret_cast<UpperConverter*>(self)->calls++;
    int64_t n = length < *room ? length : *room;
    for (int64_t i = 0; i < n; ++i)
      destination[i] = static_cast<uint8_t>(source[i] >= 'a' && source[i] <= 'z' ? source[i] - 32 : source[i]);
    *room = n;
    return 0;
  }
  zolhost::Converter* get() { return &base; }
};

}  // namespace zoltest
