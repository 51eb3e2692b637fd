// The module's entry functions: the device entry vector and the
// user-aggregate vector, in slot order. Each subsystem defines its own
// entries; slots of subsystems not built yet are served by placeholders
// (binding/placeholders.cpp) that answer with a failure and write nothing.
#pragma once

#include "binding/globals.h"

namespace zolpdsvg {

// Device entry vector (the host's slot number before each).
/*  0 */ int32_t yuggeom(DeviceHandle* h, int32_t a, int32_t b, int32_t c, int32_t d);
/*  1 */ void yugorgn(DeviceHandle* h, int32_t x, int32_t y);
/*  2 */ void yugeras(DeviceHandle* h);
/*  3 */ void yugflsh(DeviceHandle* h);
/*  4 */ int32_t yugfesl(DeviceRecord* device);
/*  5 */ DeviceInformation* yuginfo(DeviceHandle* h);
/*  6 */ DeviceStatus* yugstat(DeviceHandle* h);
/*  7 */ int32_t yugback(DeviceHandle* h, int64_t color);
/*  8 */ int32_t yugsclr(DeviceHandle* h, int64_t color);
/*  9 */ int32_t yugmode(DeviceHandle* h, int32_t mode);
/* 10 */ int32_t yugstyl(DeviceHandle* h, int32_t width, int32_t style, int32_t cap, int32_t join);
/* 11 */ int32_t yugclip(DeviceHandle* h);
/* 12 */ int32_t yugfont(DeviceHandle* h, SvgFontRecord* font);
/* 13 */ int32_t yugqfat(DeviceHandle* h, SvgFontRecord* font, FontAttributeItem* items, int32_t count);
/* 14 */ int32_t yugdot(DeviceHandle* h, int32_t x, int32_t y);
/* 15 */ int32_t yugmove(DeviceHandle* h, int32_t x, int32_t y);
/* 16 */ int32_t yugdraw(DeviceHandle* h, int32_t x, int32_t y);
/* 17 */ int32_t yugline(DeviceHandle* h, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
/* 18 */ int32_t yugrect(DeviceHandle* h, int32_t x, int32_t y, int32_t width, int32_t height, int32_t fill);
/* 19 */ int32_t yugarc(DeviceHandle* h, int32_t x, int32_t y, int32_t rx, int32_t ry, int32_t angle1, int32_t angle2,
                        int32_t code);
/* 20 */ int32_t yugpie(DeviceHandle* h, int32_t x, int32_t y, int32_t rx, int32_t ry, int32_t angle1, int32_t angle2);
/* 21 */ int32_t yugtext(DeviceHandle* h, int32_t x, int32_t y, const uint8_t* text, int32_t length);
/* 22 */ int32_t yugpblt(void* ignored, int32_t x1, int32_t y1, DeviceHandle* h, int32_t x2, int32_t y2);
/* 23 */ int32_t yugdagg(DeviceHandle* h, int32_t x, int32_t y, AggregateObject* object, int32_t code);
/* 24 */ int32_t yugudwag(DeviceHandle* h, AggregateObject* object, const void* elements, int32_t count, int32_t code,
                          int32_t unused);
/* 25 */ int32_t yugudbag(DeviceHandle* h, AggregateObject* object, int32_t capacity, int32_t type);
/* 26 */ int32_t yugudmag(DeviceHandle* h, AggregateObject* object, int32_t count, int32_t type, const void* elements);
/* 27 */ int32_t yugudjag(DeviceHandle* h, AggregateObject* result, AggregateObject* first, AggregateObject* second);
/* 28 */ int32_t yugbime(DeviceHandle* h, ImageRecord* image);
/* 29    yugrebi: host routine */
/* 30    yugscmp: host routine */
/* 31 */ int32_t yugwime(ImageRecord* image, int32_t source_x, int32_t source_y, DeviceHandle* h, int32_t x, int32_t y,
                         int32_t width, int32_t height);
/* 32    yugrdim: host routine */
/* 33 */ int32_t yuggpre(DeviceHandle** h, void* unused1, void* unused2, int32_t width_override,
                         int32_t height_override, int32_t flags, TaskEnvironment* env);
/* 34 */ int32_t yugdqch(DeviceHandle* h, SvgFontRecord* font, const uint8_t* character, CharMetrics* result);
/* 35 */ int32_t yugdgtf(DeviceHandle* h, SvgFontRecord** font, FontDescriptor* request);
/* 36 */ int32_t yugdgft(DeviceHandle* h, FontTable** table, FontDescriptor* filter);
/* 37 */ int32_t yugdlrg(DeviceHandle* h, RgbValue** array, int32_t* count);
/* 38 */ int32_t yugdfrg(DeviceHandle* h, RgbValue* array);
/* 39 */ int32_t yugdmcl(DeviceHandle* h, ColorItem* items, int32_t count);
/* 40 */ int32_t yugdqcl(DeviceHandle* h, int64_t color, uint16_t* rgb);
/* 41 */ int32_t yugdlcl(DeviceHandle* h, ColorItem* items, int32_t count);
/* 42 */ int32_t yugdfrf(DeviceHandle* h, SvgFontRecord* font);
/* 43 */ int32_t yugdfft(DeviceHandle* h, FontTable* table);
/* 44 */ int32_t yugdrcl(DeviceHandle* h, ColorItem* items, int32_t count);
/* 45 */ int32_t yugdqft(DeviceHandle* h, SvgFontRecord* font, FontQueryInfo* info);
/* 46 */ int32_t yugdtxs(DeviceHandle* h, SvgFontRecord* font, const uint8_t* text, int32_t length, TextExtent* extent);
/* 47 */ int32_t yugudsim();
/* 48 */ int32_t yugqtbp(DeviceHandle* h, SvgFontRecord* font, const uint8_t* text, int32_t length, TextBox* box);
/* 49 */ int32_t yuguime(ImageRecord* image);
/* 50 */ int32_t yugsime(ImageRecord* image, int32_t height, int32_t width, int32_t third);

// User-aggregate vector.
/* 0 */ int32_t yuguapnt(AggregateObject* object, int32_t x, int32_t y);
/* 1 */ int32_t yugualin(AggregateObject* object, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
/* 2 */ int32_t yuguabox(AggregateObject* object, int32_t x, int32_t y, int32_t width, int32_t height);
/* 3 */ int32_t yuguaarc(AggregateObject* object, int32_t x, int32_t y, int32_t rx, int32_t ry, int32_t angle1,
                         int32_t angle2);
/* 4 */ int32_t yuguenda(AggregateObject* object);
/* 5 */ int32_t yugufagg(AggregateObject* object);
/* 6 */ void* yugugbox(AggregateObject* object);

// The two tables the driver entry copies into the host's tables.
extern const DeviceEntryVector kDeviceEntryVector;
extern const UserAggregateVector kUserAggregateVector;

}  // namespace zolpdsvg
