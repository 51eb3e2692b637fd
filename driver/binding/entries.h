// The module's entry functions: the device entry vector and the
// user-aggregate vector, in slot order. Each subsystem defines its own
// entries; binding/entry_vectors.cpp names the file of each slot.
#pragma once

#include "binding/globals.h"

namespace zolpdsvg {

// Device entry vector (the host's slot number before each).
/*  0 */ int32_t yuggeom(zolhost::DeviceHandle* h, int32_t a, int32_t b, int32_t c, int32_t d);
/*  1 */ void yugorgn(zolhost::DeviceHandle* h, int32_t x, int32_t y);
/*  2 */ void yugeras(zolhost::DeviceHandle* h);
/*  3 */ void yugflsh(zolhost::DeviceHandle* h);
/*  4 */ int32_t yugfesl(zolhost::DeviceRecord* device);
/*  5 */ zolhost::DeviceInformation* yuginfo(zolhost::DeviceHandle* h);
/*  6 */ zolhost::DeviceStatus* yugstat(zolhost::DeviceHandle* h);
/*  7 */ int32_t yugback(zolhost::DeviceHandle* h, int64_t color);
/*  8 */ int32_t yugsclr(zolhost::DeviceHandle* h, int64_t color);
/*  9 */ int32_t yugmode(zolhost::DeviceHandle* h, int32_t mode);
/* 10 */ int32_t yugstyl(zolhost::DeviceHandle* h, int32_t width, int32_t style, int32_t cap, int32_t join);
/* 11 */ int32_t yugclip(zolhost::DeviceHandle* h);
/* 12 */ int32_t yugfont(zolhost::DeviceHandle* h, zolhost::SvgFontRecord* font);
/* 13 */ int32_t yugqfat(zolhost::DeviceHandle* h, zolhost::SvgFontRecord* font, zolhost::FontAttributeItem* items, int32_t count);
/* 14 */ int32_t yugdot(zolhost::DeviceHandle* h, int32_t x, int32_t y);
/* 15 */ int32_t yugmove(zolhost::DeviceHandle* h, int32_t x, int32_t y);
/* 16 */ int32_t yugdraw(zolhost::DeviceHandle* h, int32_t x, int32_t y);
/* 17 */ int32_t yugline(zolhost::DeviceHandle* h, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
/* 18 */ int32_t yugrect(zolhost::DeviceHandle* h, int32_t x, int32_t y, int32_t width, int32_t height, int32_t fill);
/* 19 */ int32_t yugarc(zolhost::DeviceHandle* h, int32_t x, int32_t y, int32_t rx, int32_t ry, int32_t angle1, int32_t angle2,
                        int32_t code);
/* 20 */ int32_t yugpie(zolhost::DeviceHandle* h, int32_t x, int32_t y, int32_t rx, int32_t ry, int32_t angle1, int32_t angle2);
/* 21 */ int32_t yugtext(zolhost::DeviceHandle* h, int32_t x, int32_t y, const uint8_t* text, int32_t length);
/* 22 */ int32_t yugpblt(void* ignored, int32_t x1, int32_t y1, zolhost::DeviceHandle* h, int32_t x2, int32_t y2);
/* 23 */ int32_t yugdagg(zolhost::DeviceHandle* h, int32_t x, int32_t y, zolhost::AggregateObject* object, int32_t code);
/* 24 */ int32_t yugudwag(zolhost::DeviceHandle* h, zolhost::AggregateObject* object, const void* elements, int32_t count, int32_t code,
                          int32_t unused);
/* 25 */ int32_t yugudbag(zolhost::DeviceHandle* h, zolhost::AggregateObject* object, int32_t capacity, int32_t type);
/* 26 */ int32_t yugudmag(zolhost::DeviceHandle* h, zolhost::AggregateObject* object, int32_t count, int32_t type, const void* elements);
/* 27 */ int32_t yugudjag(zolhost::DeviceHandle* h, zolhost::AggregateObject* result, zolhost::AggregateObject* first, zolhost::AggregateObject* second);
/* 28 */ int32_t yugbime(zolhost::DeviceHandle* h, zolhost::ImageRecord* image);
/* 29    yugrebi: host routine */
/* 30    yugscmp: host routine */
/* 31 */ int32_t yugwime(zolhost::ImageRecord* image, int32_t source_x, int32_t source_y, zolhost::DeviceHandle* h, int32_t x, int32_t y,
                         int32_t width, int32_t height);
/* 32    yugrdim: host routine */
/* 33 */ int32_t yuggpre(zolhost::DeviceHandle** h, void* unused1, void* unused2, int32_t width_override,
                         int32_t height_override, int32_t flags, zolhost::TaskEnvironment* env);
/* 34 */ int32_t yugdqch(zolhost::DeviceHandle* h, zolhost::SvgFontRecord* font, const uint8_t* character, zolhost::CharMetrics* result);
/* 35 */ int32_t yugdgtf(zolhost::DeviceHandle* h, zolhost::SvgFontRecord** font, zolhost::FontDescriptor* request);
/* 36 */ int32_t yugdgft(zolhost::DeviceHandle* h, zolhost::FontTable** table, zolhost::FontDescriptor* filter);
/* 37 */ int32_t yugdlrg(zolhost::DeviceHandle* h, zolhost::RgbValue** array, int32_t* count);
/* 38 */ int32_t yugdfrg(zolhost::DeviceHandle* h, zolhost::RgbValue* array);
/* 39 */ int32_t yugdmcl(zolhost::DeviceHandle* h, zolhost::ColorItem* items, int32_t count);
/* 40 */ int32_t yugdqcl(zolhost::DeviceHandle* h, int64_t color, uint16_t* rgb);
/* 41 */ int32_t yugdlcl(zolhost::DeviceHandle* h, zolhost::ColorItem* items, int32_t count);
/* 42 */ int32_t yugdfrf(zolhost::DeviceHandle* h, zolhost::SvgFontRecord* font);
/* 43 */ int32_t yugdfft(zolhost::DeviceHandle* h, zolhost::FontTable* table);
/* 44 */ int32_t yugdrcl(zolhost::DeviceHandle* h, zolhost::ColorItem* items, int32_t count);
/* 45 */ int32_t yugdqft(zolhost::DeviceHandle* h, zolhost::SvgFontRecord* font, zolhost::FontQueryInfo* info);
/* 46 */ int32_t yugdtxs(zolhost::DeviceHandle* h, zolhost::SvgFontRecord* font, const uint8_t* text, int32_t length, zolhost::TextExtent* extent);
/* 47 */ int32_t yugudsim();
/* 48 */ int32_t yugqtbp(zolhost::DeviceHandle* h, zolhost::SvgFontRecord* font, const uint8_t* text, int32_t length, zolhost::TextBox* box);
/* 49 */ int32_t yuguime(zolhost::ImageRecord* image);
/* 50 */ int32_t yugsime(zolhost::ImageRecord* image, int32_t height, int32_t width, int32_t third);

// User-aggregate vector.
/* 0 */ int32_t yuguapnt(zolhost::AggregateObject* object, int32_t x, int32_t y);
/* 1 */ int32_t yugualin(zolhost::AggregateObject* object, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
/* 2 */ int32_t yuguabox(zolhost::AggregateObject* object, int32_t x, int32_t y, int32_t width, int32_t height);
/* 3 */ int32_t yuguaarc(zolhost::AggregateObject* object, int32_t x, int32_t y, int32_t rx, int32_t ry, int32_t angle1,
                         int32_t angle2);
/* 4 */ int32_t yuguenda(zolhost::AggregateObject* object);
/* 5 */ int32_t yugufagg(zolhost::AggregateObject* object);
/* 6 */ void* yugugbox(zolhost::AggregateObject* object);

// An entry behind the door, as the tables hold it: every slot but the
// device information, the device status and the host's own routines.
// document/entry_door.h defines the door, and document/entry_doors.cpp
// makes it for every entry the tables name (an entry the tables name and
// it leaves out fails to link).
template <auto Entry>
struct Refusing;
// Matches the address of a plain function and splits its type into the result R and the parameter
// list A, so that one template serves entries of different signatures. For `yugdot`, R is int32_t
// and A is a DeviceHandle pointer and two int32_t. The template is keyed by the entry's address,
// not by its type: `yugmove` and `yugdraw` have the same signature, yet Refusing<&yugmove> and
// Refusing<&yugdraw> are two types, each with its own `call`. The general template above stays
// undefined, so a value this form cannot match, such as a pointer to a member function, does not
// compile.
template <typename R, typename... A, R (*Entry)(A...)>
struct Refusing<Entry> {
  // Has the entry's own parameters and result and is static, so its address is an ordinary
  // function pointer that fits a slot as the entry itself would. It looks for the device among the
  // arguments and, when the door refuses, answers the refusal without running the entry. With no
  // device among them it goes straight to the entry. Afterwards an int32_t result of 0 or more,
  // with nothing noted on the device, is passed on unchanged; a negative one goes through
  // answer_after_entry, which may put the host's refusal in its place. A pointer result is passed
  // on as it is.
  static R call(A... args);
};

// The two tables the driver entry copies into the host's tables.
extern const zolhost::DeviceEntryVector kDeviceEntryVector;
// A const object at namespace scope is local to its file unless an earlier declaration says
// extern, so binding/entry_vectors.cpp has to include this header for its tables to be seen
// elsewhere. The tables are filled by position: two entries of one signature, such as `yugmove`
// (15) and `yugdraw` (16), could change places without a compile error, and the host would then
// call the wrong one. These seven entries take no device handle; their door reaches the device
// through the aggregate's own `device` field, so a null aggregate leads to no device and goes on
// to the entry, which meets the null itself.
extern const zolhost::UserAggregateVector kUserAggregateVector;

}  // namespace zolpdsvg
