// How the host finds and drives a device driver module.
//
// The host loads the shared library, calls `mcn_main(first anchor, second
// anchor)`, reads the image-information record it returns, follows its list
// of program connections to the driver entry, and calls that entry with two
// tables that the module fills: the device entry vector (51 slots) and the
// user-aggregate vector (7 slots). Every document is then driven through
// those tables.
#pragma once

#include <cstddef>
#include <cstdint>

#include "records.h"
#include "services.h"

namespace zolhost {

// --------------------------------------------------------- image information
struct ProgramConnectionNode {
  uint64_t kind;             // 0   0xFFFFFFFFFFFF0000
  uint64_t size_a;           // 8   0x400
  uint64_t size_b;           // 16  0x400
  char entry_name[8];        // 24  "zolpdsvg", no NUL
  uint64_t zero32;           // 32
  void* entry;               // 40  the driver entry
  uint64_t count;            // 48  1
  uint64_t number56;         // 56  0x25D3
  uint64_t number64;         // 64  0x51AC88
  uint64_t number72;         // 72  0xF
};
static_assert(sizeof(ProgramConnectionNode) == 80);
static_assert(offsetof(ProgramConnectionNode, entry_name) == 24);
static_assert(offsetof(ProgramConnectionNode, entry) == 40);

struct ModuleImageInformation {
  char marker[24];                          // 0   "ZOL_Image_Information=" + 2 NULs
  uint64_t magic;                           // 24  0xB0BDEBED
  uint64_t eight;                           // 32  8
  char release[6];                          // 40
  char build_id[20];                        // 46
  char build_date[14];                      // 66
  uint64_t zero80;                          // 80
  uint64_t zero88;                          // 88
  const ProgramConnectionNode* const* connections;  // 96  null-ended list
  const char* notice;                       // 104 NUL-terminated
  char level[8];                            // 112 "001" + 5 NULs
};
static_assert(sizeof(ModuleImageInformation) == 120);
static_assert(offsetof(ModuleImageInformation, magic) == 24);
static_assert(offsetof(ModuleImageInformation, release) == 40);
static_assert(offsetof(ModuleImageInformation, build_id) == 46);
static_assert(offsetof(ModuleImageInformation, build_date) == 66);
static_assert(offsetof(ModuleImageInformation, connections) == 96);
static_assert(offsetof(ModuleImageInformation, notice) == 104);
static_assert(offsetof(ModuleImageInformation, level) == 112);

constexpr uint64_t kImageMagic = 0xB0BDEBED;

// ------------------------------------------------------- records of the calls
// Host records passed with entry calls; their layouts live with the
// subsystems that read them.
struct ColorItem;
struct RgbValue;
struct FontDescriptor;
struct FontAttributeItem;
struct FontQueryInfo;
struct FontTable;
struct TextExtent;
struct TextBox;
struct CharMetrics;
struct ImageRecord;

// ---------------------------------------------------- the device entry vector
using yuggeom_t = int32_t (*)(DeviceHandle* h, int32_t a, int32_t b, int32_t c, int32_t d);
using yugorgn_t = void (*)(DeviceHandle* h, int32_t x, int32_t y);
using yugeras_t = void (*)(DeviceHandle* h);
using yugflsh_t = void (*)(DeviceHandle* h);
using yugfesl_t = int32_t (*)(DeviceRecord* device);
using yuginfo_t = DeviceInformation* (*)(DeviceHandle* h);
using yugstat_t = DeviceStatus* (*)(DeviceHandle* h);
using yugback_t = int32_t (*)(DeviceHandle* h, int64_t color);
using yugsclr_t = int32_t (*)(DeviceHandle* h, int64_t color);
using yugmode_t = int32_t (*)(DeviceHandle* h, int32_t mode);
using yugstyl_t = int32_t (*)(DeviceHandle* h, int32_t width, int32_t style, int32_t cap, int32_t join);
using yugclip_t = int32_t (*)(DeviceHandle* h);
using yugfont_t = int32_t (*)(DeviceHandle* h, SvgFontRecord* font);
using yugqfat_t = int32_t (*)(DeviceHandle* h, SvgFontRecord* font, FontAttributeItem* items, int32_t count);
using yugdot_t = int32_t (*)(DeviceHandle* h, int32_t x, int32_t y);
using yugmove_t = int32_t (*)(DeviceHandle* h, int32_t x, int32_t y);
using yugdraw_t = int32_t (*)(DeviceHandle* h, int32_t x, int32_t y);
using yugline_t = int32_t (*)(DeviceHandle* h, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
using yugrect_t = int32_t (*)(DeviceHandle* h, int32_t x, int32_t y, int32_t width, int32_t height, int32_t fill);
using yugarc_t = int32_t (*)(DeviceHandle* h, int32_t x, int32_t y, int32_t rx, int32_t ry, int32_t angle1,
                             int32_t angle2, int32_t code);
using yugpie_t = int32_t (*)(DeviceHandle* h, int32_t x, int32_t y, int32_t rx, int32_t ry, int32_t angle1,
                             int32_t angle2);
using yugtext_t = int32_t (*)(DeviceHandle* h, int32_t x, int32_t y, const uint8_t* text, int32_t length);
using yugpblt_t = int32_t (*)(void* ignored, int32_t x1, int32_t y1, DeviceHandle* h, int32_t x2, int32_t y2);
using yugdagg_t = int32_t (*)(DeviceHandle* h, int32_t x, int32_t y, AggregateObject* object, int32_t code);
using yugudwag_t = int32_t (*)(DeviceHandle* h, AggregateObject* object, const void* elements, int32_t count,
                               int32_t code, int32_t unused);
using yugudbag_t = int32_t (*)(DeviceHandle* h, AggregateObject* object, int32_t capacity, int32_t type);
using yugudmag_t = int32_t (*)(DeviceHandle* h, AggregateObject* object, int32_t count, int32_t type,
                               const void* elements);
using yugudjag_t = int32_t (*)(DeviceHandle* h, AggregateObject* result, AggregateObject* first,
                               AggregateObject* second);
using yugbime_t = int32_t (*)(DeviceHandle* h, ImageRecord* image);
using host_device_entry_t = int32_t (*)(DeviceHandle* h, void* a, void* b, void* c);
using yugwime_t = int32_t (*)(ImageRecord* image, int32_t source_x, int32_t source_y, DeviceHandle* h, int32_t x,
                              int32_t y, int32_t width, int32_t height);
using yuggpre_t = int32_t (*)(DeviceHandle** h, void* unused1, void* unused2, int32_t width_override,
                              int32_t height_override, int32_t flags, TaskEnvironment* env);
using yugdqch_t = int32_t (*)(DeviceHandle* h, SvgFontRecord* font, const uint8_t* character, CharMetrics* result);
using yugdgtf_t = int32_t (*)(DeviceHandle* h, SvgFontRecord** font, FontDescriptor* request);
using yugdgft_t = int32_t (*)(DeviceHandle* h, FontTable** table, FontDescriptor* filter);
using yugdlrg_t = int32_t (*)(DeviceHandle* h, RgbValue** array, int32_t* count);
using yugdfrg_t = int32_t (*)(DeviceHandle* h, RgbValue* array);
using yugdmcl_t = int32_t (*)(DeviceHandle* h, ColorItem* items, int32_t count);
using yugdqcl_t = int32_t (*)(DeviceHandle* h, int64_t color, uint16_t* rgb);
using yugdlcl_t = int32_t (*)(DeviceHandle* h, ColorItem* items, int32_t count);
using yugdfrf_t = int32_t (*)(DeviceHandle* h, SvgFontRecord* font);
using yugdfft_t = int32_t (*)(DeviceHandle* h, FontTable* table);
using yugdrcl_t = int32_t (*)(DeviceHandle* h, ColorItem* items, int32_t count);
using yugdqft_t = int32_t (*)(DeviceHandle* h, SvgFontRecord* font, FontQueryInfo* info);
using yugdtxs_t = int32_t (*)(DeviceHandle* h, SvgFontRecord* font, const uint8_t* text, int32_t length,
                              TextExtent* extent);
using yugudsim_t = int32_t (*)();
using yugqtbp_t = int32_t (*)(DeviceHandle* h, SvgFontRecord* font, const uint8_t* text, int32_t length,
                              TextBox* box);
using yuguime_t = int32_t (*)(ImageRecord* image);
using yugsime_t = int32_t (*)(ImageRecord* image, int32_t height, int32_t width, int32_t third);

// The 51 slots in the host's order; slot n serves device operation n.
struct DeviceEntryVector {
  yuggeom_t yuggeom;                // 0
  yugorgn_t yugorgn;                // 1
  yugeras_t yugeras;                // 2  begin page
  yugflsh_t yugflsh;                // 3  end page
  yugfesl_t yugfesl;                // 4  end of document
  yuginfo_t yuginfo;                // 5
  yugstat_t yugstat;                // 6
  yugback_t yugback;                // 7
  yugsclr_t yugsclr;                // 8
  yugmode_t yugmode;                // 9
  yugstyl_t yugstyl;                // 10
  yugclip_t yugclip;                // 11
  yugfont_t yugfont;                // 12
  yugqfat_t yugqfat;                // 13
  yugdot_t yugdot;                  // 14
  yugmove_t yugmove;                // 15
  yugdraw_t yugdraw;                // 16
  yugline_t yugline;                // 17
  yugrect_t yugrect;                // 18
  yugarc_t yugarc;                  // 19
  yugpie_t yugpie;                  // 20
  yugtext_t yugtext;                // 21
  yugpblt_t yugpblt;                // 22
  yugdagg_t yugdagg;                // 23
  yugudwag_t yugudwag;              // 24
  yugudbag_t yugudbag;              // 25
  yugudmag_t yugudmag;              // 26
  yugudjag_t yugudjag;              // 27
  yugbime_t yugbime;                // 28
  host_device_entry_t yugrebi;      // 29 host routine
  host_device_entry_t yugscmp;      // 30 host routine
  yugwime_t yugwime;                // 31
  host_device_entry_t yugrdim;      // 32 host routine
  yuggpre_t yuggpre;                // 33 open
  yugdqch_t yugdqch;                // 34
  yugdgtf_t yugdgtf;                // 35
  yugdgft_t yugdgft;                // 36
  yugdlrg_t yugdlrg;                // 37
  yugdfrg_t yugdfrg;                // 38
  yugdmcl_t yugdmcl;                // 39
  yugdqcl_t yugdqcl;                // 40
  yugdlcl_t yugdlcl;                // 41
  yugdfrf_t yugdfrf;                // 42
  yugdfft_t yugdfft;                // 43
  yugdrcl_t yugdrcl;                // 44
  yugdqft_t yugdqft;                // 45
  yugdtxs_t yugdtxs;                // 46
  yugudsim_t yugudsim;              // 47
  yugqtbp_t yugqtbp;                // 48
  yuguime_t yuguime;                // 49
  yugsime_t yugsime;                // 50
};
static_assert(sizeof(DeviceEntryVector) == 408);
static_assert(offsetof(DeviceEntryVector, yugdot) == 14 * 8);
static_assert(offsetof(DeviceEntryVector, yuggpre) == 33 * 8);
static_assert(offsetof(DeviceEntryVector, yugsime) == 50 * 8);

// User-aggregate vector: each routine takes the host's aggregate object first.
using yuguapnt_t = int32_t (*)(AggregateObject* object, int32_t x, int32_t y);
using yugualin_t = int32_t (*)(AggregateObject* object, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
using yuguabox_t = int32_t (*)(AggregateObject* object, int32_t x, int32_t y, int32_t width, int32_t height);
using yuguaarc_t = int32_t (*)(AggregateObject* object, int32_t x, int32_t y, int32_t rx, int32_t ry,
                               int32_t angle1, int32_t angle2);
using yuguenda_t = int32_t (*)(AggregateObject* object);
using yugufagg_t = int32_t (*)(AggregateObject* object);
using yugugbox_t = void* (*)(AggregateObject* object);

struct UserAggregateVector {
  yuguapnt_t yuguapnt;  // 0
  yugualin_t yugualin;  // 1
  yuguabox_t yuguabox;  // 2
  yuguaarc_t yuguaarc;  // 3
  yuguenda_t yuguenda;  // 4
  yugufagg_t yugufagg;  // 5
  yugugbox_t yugugbox;  // 6
};
static_assert(sizeof(UserAggregateVector) == 56);

// The record of two table pointers that the host hands the driver entry.
struct DriverTables {
  DeviceEntryVector* device;
  UserAggregateVector* aggregate;
};

inline constexpr const char* kDeviceSlotNames[51] = {
    "yuggeom", "yugorgn", "yugeras", "yugflsh", "yugfesl", "yuginfo", "yugstat", "yugback",
    "yugsclr", "yugmode", "yugstyl", "yugclip", "yugfont", "yugqfat", "yugdot",  "yugmove",
    "yugdraw", "yugline", "yugrect", "yugarc",  "yugpie",  "yugtext", "yugpblt", "yugdagg",
    "yugudwag", "yugudbag", "yugudmag", "yugudjag", "yugbime", "yugrebi", "yugscmp", "yugwime",
    "yugrdim", "yuggpre", "yugdqch", "yugdgtf", "yugdgft", "yugdlrg", "yugdfrg", "yugdmcl",
    "yugdqcl", "yugdlcl", "yugdfrf", "yugdfft", "yugdrcl", "yugdqft", "yugdtxs", "yugudsim",
    "yugqtbp", "yuguime", "yugsime"};
inline constexpr const char* kAggregateSlotNames[7] = {"yuguapnt", "yugualin", "yuguabox", "yuguaarc",
                                                       "yuguenda", "yugufagg", "yugugbox"};

// The exported entries, as the host looks them up.
using mcn_main_t = const ModuleImageInformation* (*)(HostAnchor* first, ProcessAnchor* second);
using driver_entry_t = int32_t (*)(void* ignored, DriverTables* tables);

}  // namespace zolhost
