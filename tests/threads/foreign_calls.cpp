/*
 * Builds the two tables of calls that another thread makes on an open document, and judges what
 * each call answers. Target gathers pointers to the document and scratch records leading to its
 * device; slots and program_calls return named closures that take a Target, each paired with the
 * Answer expected of it. A test picks an entry, runs its closure on a thread the document's host
 * does not serve, and hands the result, widened to int64_t, to answered_right. That function looks
 * at the answer alone, so whether the document was changed is left to the caller to check.
 */
#include "foreign_calls.h"

#include "host/colors.h"
#include "host/status.h"
#include "host_files.h"
#include "host_link_areas.h"
#include "host_options.h"
#include "host_pictures.h"

namespace zoltest {

using namespace zolhost;

// Keeps plain pointers into the host and the document and owns neither, so both must outlive the
// calls and the answered_right that follows, which still reads the record.
Target::Target(Host& host_of, StepDocument& d, const UserAggregateVector* agg)
    : host(&host_of),
      device(&d.device()),
      h(d.handle()),
      record(d.record()),
      env(d.task().env()),
      font(d.font()),
      color(d.color()) {
  // Some image calls (yuguime, yugsime) get this record and no device handle, so the device set
  // here is what ties them to the document.
  image.width = image.height = 1;
  image.device = h;
  // The yugua calls, yuguenda, yugufagg and yugugbox receive only a holder, so it is made from the
  // document's device record. The second one is there for yugudjag, which takes three holders and
  // gets it twice.
  holder = make_aggregate_object(record, agg);
  second = make_aggregate_object(record, agg);
  // yugdmcl and yugdrcl are passed this array with a count of 1, so its one item names the colour
  // the document was given.
  items[0].handle = color;
}

namespace {

// Lets an entry that answers a pointer share the int64_t result of the other closures, with the
// whole address kept for an exact comparison.
template <typename P>
int64_t address(P* p) {
  return static_cast<int64_t>(reinterpret_cast<intptr_t>(p));
}

// The link differs from the hot spots the random run expects in a document, so an area wrongly
// added from another thread shows up there as a foreign hot spot.
LinkArea other_area() {
  LinkArea area;
  std::string error;
  make_link_area("First", "RECT", "HREF=\"https://example.org/other\"", {{0, 0}, {9, 9}}, &area, &error);
  return area;
}

}  // namespace

// The closures hold references into the tables and read the entry at the time of the call, so the
// ModuleTables must stay in place for as long as the returned vector is used.
std::vector<Slot> slots(const ModuleTables& tables) {
  const DeviceEntryVector& d = tables.dev;
  const UserAggregateVector& a = tables.agg;
  // Captured by value below: this array is gone once the function returns, while the closures are
  // called later.
  const int32_t points[4] = {1, 2, 3, 4};
  // An entry marked kNothing gives no value to judge, so its closure yields 0 through the comma
  // operator.
  return {
      {"yuggeom", Answer::kRefused, [&d](Target& t) { return d.yuggeom(t.h, 1, 2, 3, 4); }},
      {"yugorgn", Answer::kNothing, [&d](Target& t) { return d.yugorgn(t.h, 5, 5), 0; }},
      {"yugeras", Answer::kNothing, [&d](Target& t) { return d.yugeras(t.h), 0; }},
      {"yugflsh", Answer::kNothing, [&d](Target& t) { return d.yugflsh(t.h), 0; }},
      {"yugfesl", Answer::kRefused, [&d](Target& t) { return d.yugfesl(t.record); }},
      {"yuginfo", Answer::kInformation, [&d](Target& t) { return address(d.yuginfo(t.h)); }},
      {"yugstat", Answer::kStatus, [&d](Target& t) { return address(d.yugstat(t.h)); }},
      {"yugback", Answer::kRefused, [&d](Target& t) { return d.yugback(t.h, t.color); }},
      {"yugsclr", Answer::kRefused, [&d](Target& t) { return d.yugsclr(t.h, t.color); }},
      {"yugmode", Answer::kRefused, [&d](Target& t) { return d.yugmode(t.h, 2); }},
      {"yugstyl", Answer::kRefused, [&d](Target& t) { return d.yugstyl(t.h, 9, kLineSolid, kCapFlat, kJoinBevel); }},
      {"yugclip", Answer::kRefused, [&d](Target& t) { return d.yugclip(t.h); }},
      {"yugfont", Answer::kRefused, [&d](Target& t) { return d.yugfont(t.h, nullptr); }},
      {"yugqfat", Answer::kRefused, [&d](Target& t) { return d.yugqfat(t.h, t.font, t.attributes, 1); }},
      {"yugdot", Answer::kRefused, [&d](Target& t) { return d.yugdot(t.h, 7, 7); }},
      {"yugmove", Answer::kRefused, [&d](Target& t) { return d.yugmove(t.h, 8, 8); }},
      {"yugdraw", Answer::kRefused, [&d](Target& t) { return d.yugdraw(t.h, 9, 9); }},
      {"yugline", Answer::kRefused, [&d](Target& t) { return d.yugline(t.h, 1, 1, 99, 99); }},
      {"yugrect", Answer::kRefused, [&d](Target& t) { return d.yugrect(t.h, 1, 1, 99, 99, 1); }},
      {"yugarc", Answer::kRefused, [&d](Target& t) { return d.yugarc(t.h, 50, 50, 20, 10, 0, 5760, 0); }},
      {"yugpie", Answer::kRefused, [&d](Target& t) { return d.yugpie(t.h, 50, 50, 20, 10, 0, 5760); }},
      {"yugtext", Answer::kRefused, [&d](Target& t) { return d.yugtext(t.h, 5, 5, t.text, 3); }},
      {"yugpblt", Answer::kRefused, [&d](Target& t) { return d.yugpblt(nullptr, 1, 2, t.h, 3, 4); }},
      {"yugdagg", Answer::kRefused, [&d](Target& t) { return d.yugdagg(t.h, 0, 0, &t.holder, 5); }},
      {"yugudwag", Answer::kRefused,
       [&d, points](Target& t) { return d.yugudwag(t.h, &t.holder, points, 2, 1, 0); }},
      {"yugudbag", Answer::kRefused, [&d](Target& t) { return d.yugudbag(t.h, &t.holder, 4, 0); }},
      {"yugudmag", Answer::kRefused, [&d, points](Target& t) { return d.yugudmag(t.h, &t.holder, 2, 0, points); }},
      {"yugudjag", Answer::kRefused, [&d](Target& t) { return d.yugudjag(t.h, &t.holder, &t.second, &t.second); }},
      {"yugbime", Answer::kRefused, [&d](Target& t) { return d.yugbime(t.h, &t.image); }},
      {"yugrebi", Answer::kHostRoutine, [&d](Target& t) { return d.yugrebi(t.h, nullptr, nullptr, nullptr); }},
      {"yugscmp", Answer::kHostRoutine, [&d](Target& t) { return d.yugscmp(t.h, nullptr, nullptr, nullptr); }},
      {"yugwime", Answer::kRefused, [&d](Target& t) { return d.yugwime(&t.image, 0, 0, t.h, 9, 9, 5, 5); }},
      {"yugrdim", Answer::kHostRoutine, [&d](Target& t) { return d.yugrdim(t.h, nullptr, nullptr, nullptr); }},
      {"yuggpre", Answer::kRefused,
       [&d](Target& t) {
         // The entry takes the address of a handle pointer; a local copy keeps t.h intact for
         // later calls on the same Target, whatever is stored through it.
         DeviceHandle* h = t.h;
         return d.yuggpre(&h, nullptr, nullptr, 100, 100, 0, t.env);
       }},
      {"yugdqch", Answer::kRefused, [&d](Target& t) { return d.yugdqch(t.h, t.font, t.text, &t.metrics); }},
      {"yugdgtf", Answer::kRefused,
       [&d](Target& t) {
         // Receives whatever the entry stores and is dropped with the call; only the returned
         // status is judged.
         SvgFontRecord* font = nullptr;
         return d.yugdgtf(t.h, &font, &t.request);
       }},
      {"yugdgft", Answer::kRefused, [&d](Target& t) { return d.yugdgft(t.h, &t.table, &t.request); }},
      {"yugdlrg", Answer::kRefused, [&d](Target& t) { return d.yugdlrg(t.h, &t.values, &t.count); }},
      {"yugdfrg", Answer::kRefused, [&d](Target& t) { return d.yugdfrg(t.h, t.values); }},
      {"yugdmcl", Answer::kRefused, [&d](Target& t) { return d.yugdmcl(t.h, t.items, 1); }},
      {"yugdqcl", Answer::kRefused, [&d](Target& t) { return d.yugdqcl(t.h, t.color, t.rgb); }},
      {"yugdlcl", Answer::kRefused,
       [&d](Target& t) {
         // A separate item, so that t.items goes on naming the document's colour for the calls
         // that use it.
         ColorItem item{};
         item.handle = -1;
         item.red = 0x4400;
         return d.yugdlcl(t.h, &item, 1);
       }},
      {"yugdfrf", Answer::kRefused, [&d](Target& t) { return d.yugdfrf(t.h, t.font); }},
      {"yugdfft", Answer::kRefused, [&d](Target& t) { return d.yugdfft(t.h, t.table); }},
      {"yugdrcl", Answer::kRefused, [&d](Target& t) { return d.yugdrcl(t.h, t.items, 1); }},
      {"yugdqft", Answer::kRefused, [&d](Target& t) { return d.yugdqft(t.h, t.font, &t.info); }},
      {"yugdtxs", Answer::kRefused, [&d](Target& t) { return d.yugdtxs(t.h, t.font, t.text, 3, &t.extent); }},
      {"yugudsim", Answer::kZero, [&d](Target&) { return d.yugudsim(); }},
      {"yugqtbp", Answer::kRefused, [&d](Target& t) { return d.yugqtbp(t.h, t.font, t.text, 3, &t.box); }},
      {"yuguime", Answer::kRefused, [&d](Target& t) { return d.yuguime(&t.image); }},
      {"yugsime", Answer::kRefused, [&d](Target& t) { return d.yugsime(&t.image, 9, 9, 0); }},
      {"yuguapnt", Answer::kRefused, [&a](Target& t) { return a.yuguapnt(&t.holder, 1, 1); }},
      {"yugualin", Answer::kRefused, [&a](Target& t) { return a.yugualin(&t.holder, 1, 1, 2, 2); }},
      {"yuguabox", Answer::kRefused, [&a](Target& t) { return a.yuguabox(&t.holder, 1, 1, 2, 2); }},
      {"yuguaarc", Answer::kRefused, [&a](Target& t) { return a.yuguaarc(&t.holder, 5, 5, 2, 2, 0, 90); }},
      {"yuguenda", Answer::kRefused, [&a](Target& t) { return a.yuguenda(&t.holder); }},
      {"yugufagg", Answer::kRefused, [&a](Target& t) { return a.yugufagg(&t.holder); }},
      {"yugugbox", Answer::kNull, [&a](Target& t) { return address(a.yugugbox(&t.holder)); }},
  };
}

// These closures capture nothing and reach everything through their Target, so the table can be
// built before any host or document exists, as the random run does.
std::vector<Slot> program_calls() {
  // The calls that answer true or false are widened with braces, so a refusal's false becomes the
  // 0 that kNull expects.
  return {
      {"set_output_path", Answer::kRefused,
       [](Target& t) { return set_output_path(*t.host, *t.device, "/nowhere/other.svg"); }},
      {"set_output_flags", Answer::kRefused, [](Target& t) { return set_output_flags(*t.host, *t.device, 2); }},
      {"set_output_reference", Answer::kRefused, [](Target& t) { return set_output_reference(*t.device, "OTHER"); }},
      {"release_output_reference", Answer::kRefused,
       [](Target& t) { return release_output_reference(*t.host, t.record->output_file); }},
      {"set_temporary_suffix", Answer::kRefused, [](Target& t) { return set_temporary_suffix(*t.host, ".other"); }},
      {"set_number_option", Answer::kRefused, [](Target& t) { return set_number_option(*t.host, 4242, 1); }},
      {"set_switch", Answer::kRefused, [](Target& t) { return set_switch(*t.host, "GENERIC", true); }},
      {"set_page_name", Answer::kNull, [](Target& t) { return int64_t{set_page_name(*t.host, "First")}; }},
      {"set_page_description", Answer::kNull,
       [](Target& t) { return int64_t{set_page_description(*t.host, "Another thread's")}; }},
      {"add_link_area", Answer::kRefused, [](Target& t) { return add_link_area(*t.host, other_area()); }},
      {"clear_link_areas", Answer::kRefused, [](Target& t) { return clear_link_areas(*t.host); }},
      {"set_link_area_passes", Answer::kRefused,
       [](Target& t) { return set_link_area_passes(*t.host, LinkAreaPasses::kPictureAreas); }},
      {"set_page_name (device)", Answer::kNull, [](Target& t) { return int64_t{set_page_name(*t.device, "First")}; }},
      {"add_link_area (device)", Answer::kRefused, [](Target& t) { return add_link_area(*t.device, other_area()); }},
      {"clear_link_areas (device)", Answer::kRefused, [](Target& t) { return clear_link_areas(*t.device); }},
      {"prepare_picture (device)", Answer::kNull,
       [](Target& t) { return static_cast<int64_t>(reinterpret_cast<intptr_t>(prepare_picture(*t.device))); }},
  };
}

::testing::AssertionResult answered_right(const Slot& slot, const Target& t, int64_t answer, bool caller_served) {
  // Stays false for an Answer value without a case below, so a new kind fails until it is given a
  // rule.
  bool right = false;
  switch (slot.answer) {
    case Answer::kRefused:
      // A status is 32 bits wide, and a negative one gains set upper bits when widened to int64_t;
      // the cast drops them before comparing.
      right = static_cast<int32_t>(answer) == kOtherThread;
      break;
    case Answer::kHostRoutine:
      // For example, when the main thread calls on a document of another thread's host #2 while
      // its own newer host #3 is current, caller_served is true and kNotProvided is due. A freshly
      // started thread has no host serving it and must get kOtherThread.
      right = static_cast<int32_t>(answer) == (caller_served ? kNotProvided : kOtherThread);
      break;
    case Answer::kNothing:
      // There is no answer to compare; the random run compares the device record before and after
      // the call instead.
      right = true;
      break;
    case Answer::kNull:
    case Answer::kZero:
      // All 64 bits are compared, because an address such as 0x7F0000000000 has a zero lower half
      // and would pass for null if cut to 32 bits.
      right = answer == 0;
      break;
    case Answer::kInformation:
      // Even to another thread the entry answers an address, and it must be the one inside this
      // document's own record; another non-null address fails.
      right = answer == address(&t.record->information);
      break;
    case Answer::kStatus:
      right = answer == address(&t.record->status);
      break;
  }
  if (right) return ::testing::AssertionSuccess();
  // The name is looked up from the lower 32 bits, so it means something for a status but not for
  // an address; the full value is printed in hex beside it.
  return ::testing::AssertionFailure() << slot.name << " answered 0x" << std::hex << answer << " ("
                                       << status_name(static_cast<int32_t>(answer)) << ")";
}

}  // namespace zoltest
