// The host's message catalogue, error log, trace lines and task exit
// (outside text goes into them as printable_text, core/outside_text.cpp,
// shows it).
#include <cstdio>
#include <cstring>
#include <string_view>

#include "routine_guard.h"
#include "zolhost.h"

namespace zolhost {

namespace {

struct CatalogText {
  int32_t component;
  int32_t number;
  const char* format;  // host formatter: %i a 32-bit value, %t a counted text
  bool written = false;  // the driver's note of files it wrote (its records, its image files)
  const char* one = nullptr;  // the format when the first value, a count, is 1
};

// The texts of the messages the driver issues (component 664) and of the
// host's own out-of-memory message.
constexpr CatalogText kCatalog[] = {
    {664, 105, "NOTE: %i records were written to the output.", true, "NOTE: %i record was written to the output."},
    {664, 106, "NOTE: %i records were written to the file %t.", true,
     "NOTE: %i record was written to the file %t."},
    {664, 305, "ERROR: The viewer command %t did not succeed."},
    {664, 306, "WARNING: Font %t is not available; %t is used instead."},
    {664, 307, "ERROR: No font could be found for the device %t."},
    {664, 308, "NOTE: The image files of %t were written in the folder %t.", true},
};

const CatalogText* catalog_row(int32_t component, int32_t number) {
  for (const auto& row : kCatalog)
    if (row.component == component && row.number == number) return &row;
  return nullptr;
}


}  // namespace

bool written_note(const HostMessage& message) {
  const CatalogText* row = catalog_row(message.component, message.number);
  return row != nullptr && row->written;
}

namespace svc {

void xexit(int32_t status, int32_t /*zero*/) {
  Host::current().add_log(host_format_args("ERROR: the task ended with status 0x%X.", static_cast<uint32_t>(status)));
  throw TaskExit{status};
}

// The log, trace and message routines have a "..." tail: each asks itself
// whether it is served, under the guard (routine_guard.h).
int32_t xpslog(const char* message, ...) {
  va_list args;
  va_start(args, message);
  const int32_t status = guarded<int32_t>("xpslog", [&] {
    if (Host::refusal("xpslog") == kOk) Host::current().add_log(host_format(message, args));
    return kOk;
  });
  va_end(args);
  return status;
}

int32_t ypsnlog(TaskEnvironment* /*task*/, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int32_t status = guarded<int32_t>("ypsnlog", [&] {
    if (Host::refusal("ypsnlog") == kOk) Host::current().add_trace(host_format(format, args));
    return kOk;
  });
  va_end(args);
  return status;
}

int32_t ypmlog(int32_t component, int32_t number, ...) {
  va_list args;
  va_start(args, number);
  const int32_t status = guarded<int32_t>("ypmlog", [&] {
    if (Host::refusal("ypmlog") != kOk) return kOk;
    const CatalogText* row = catalog_row(component, number);
    std::string text;
    if (row != nullptr) {
      // A count of one is said in the singular.
      const char* format = row->format;
      if (row->one != nullptr) {
        va_list count;
        va_copy(count, args);
        if (va_arg(count, int32_t) == 1) format = row->one;
        va_end(count);
      }
      text = host_format(format, args);
    } else {
      text = host_format_args("NOTE: message %i-%i.", component, number);
    }
    Host::current().add_message(component, number, std::move(text));
    return kOk;
  });
  va_end(args);
  return status;
}

int32_t xmemmsg(int32_t /*zero*/) {
  Host::current().add_message(0, 0, "ERROR: Out of memory.");
  return 0;
}

}  // namespace svc

}  // namespace zolhost
