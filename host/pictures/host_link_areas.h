// The substitute host's link areas: the observations of the link-area data
// set of the picture being drawn, kept as plain records in the order they
// were added (svgplay's `link` and `tooltip` calls, tests). The host serves
// them to the module two ways:
// - as the link-area data set (include/host/link_areas.h, data_sets.h): the
//   data-set routines read the store one observation at a time, each pass
//   from its first observation, or only the observations of the picture
//   being drawn (`set_link_area_passes`; host/pictures/host_data_sets.cpp);
// - as the picture's output data area "QDR_ODA" (include/host/
//   output_data.h): a list of every area of the store, then the extra areas
//   a test adds (host/pictures/host_output_data.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/link_areas.h"

namespace zolhost {

class Host;
class HostDevice;
struct GsublibRecord;

// One observation: the values of the data set's variables, character values
// blank-padded to their widths.
struct LinkArea {
  char page[kLinkPageNameRoom];   // "PLOTR"
  char shape[kLinkShapeRoom];     // "SHAPE"
  double length;                  // "LENGTH": characters of `link` in use
  char link[kLinkTextRoom];       // "LINK"
  double nxy;                     // "NXY"
  LinkAreaPoint points[kLinkAreaPoints];  // "X1".."X100", "Y1".."Y100"; unused pairs 0
};

// An observation made from its parts. False, with `error` saying which part
// does not fit, when the shape is longer than 4 bytes or empty, the text
// longer than 1024 bytes, or there are more than 100 points. The page name
// is cut as a page's key is (page_key_length, link_areas.h: its first 8
// bytes, less a character the cut would split), so that an area named by a
// page's whole name is that page's; the shape is stored in upper case.
bool make_link_area(const std::string& page, const std::string& shape, const std::string& text,
                    const std::vector<LinkAreaPoint>& points, LinkArea* area, std::string* error);

// The host's observations, oldest first. An observation belongs to the
// documents of the host open when it is added, or, with none open, to the
// next document whose opening begins: a document never reads those added
// for another, nor for an opening that failed (picture_scope.h), and they
// go once no open document can take them (so a program need not clear
// them: the store holds what the documents open at once were given).
// Documents open at once each read the observations whose picture name
// begins with their page's name. add_link_area and clear_link_areas answer
// kOk, or kOtherThread (nothing changed) from a thread the host does not
// serve.
int32_t add_link_area(Host& host, const LinkArea& area);
const std::vector<LinkArea>& link_areas(Host& host);
int32_t clear_link_areas(Host& host);

// The places in the store (oldest first) of the observations whose picture
// name ("PLOTR") begins with `name` (cut as page_key_length cuts it; an
// empty name begins every one). The store keeps its observations indexed by picture
// name, so that this costs about as much as the observations it gives.
void link_areas_of_picture(Host& host, std::string_view name, std::vector<uint32_t>* places);

// A device's own observations (its own picture, host_pictures.h), oldest
// first: each call gives the device its picture first. They belong to the
// device's document open when they are added, or, with none open, to its
// next; they go when a new document of the device begins. The device's
// documents read only these, never the host's, through a data set of the
// device's own that reads all of them (the driver keeps a page's by its
// name; LinkAreaPasses apply to the host's data set alone). add_link_area
// and clear_link_areas answer kOk, or kOtherThread (nothing changed) from a
// thread the host does not serve (kNoHost once the device's host went);
// link_areas answers none there.
int32_t add_link_area(HostDevice& device, const LinkArea& area);
int32_t clear_link_areas(HostDevice& device);
const std::vector<LinkArea>& link_areas(HostDevice& device);

// ------------------------------------------------------ the data set

// Gives the picture's link-area record the host's data set and its rooms
// for "LINK" (1024 bytes) and "PLOTR" (8 bytes). The data set
// reads the store as it stands at each read.
void attach_link_area_data_set(Host& host, PictureRecord* picture);

// The data-set routines called so far, for every data set of the host
// (its own and its devices'), one line each, in order (the newest
// kRecordsKept at least, zolhost.h):
//   "xoreopn 0x11000008", "xvallvr", "xvsele", "xvgeti", "xvfind NAME",
//   "xvgetd NAME ROOM KIND", "xvgete", "xopnt OPERATION FLAGS",
//   "read LENGTH" (the value in the bound "LENGTH" buffer when the read is
//   asked for, so a test sees what the module left there for the previous
//   observation), "xofprc STATUS", "move" (xyvget) or "move direct".
std::vector<std::string>& data_set_calls(Host& host);
// The data-set routines a failure may be asked of, each with whether the
// first pass of a document over a store that holds an area calls it (all
// but xopnt, which starts each later pass: host/data_sets.h). The host's
// routines take a failure by a name of this list alone, so that a test
// that tries every row tries every routine.
struct DataSetRoutine {
  const char* name;
  bool first_pass;
};
inline constexpr DataSetRoutine kDataSetRoutines[] = {
    {"xoreopn", true}, {"xvallvr", true}, {"xvsele", true}, {"xvgeti", true}, {"xvfind", true},
    {"xvgetd", true},  {"xvgete", true},  {"xofprc", true}, {"xyvget", true}, {"xopnt", false}};
// The next call of `routine` (a name of kDataSetRoutines) answers `status`
// (xvgeti then makes no reader) and does nothing else; its line above is
// written all the same.
void fail_data_set_call(Host& host, const std::string& routine, int32_t status);
// Whether a failure fail_data_set_call asked for is still to come.
bool data_set_failure_pending(Host& host, const std::string& routine);
// Every read goes through xofprc (the data set's kCheckEveryRead flag);
// values are moved through the reader's direct routine (kDirectMoves).
void set_data_set_modes(Host& host, bool check_every_read, bool direct_moves);

// What a pass of the host's data set reads (a device's data set reads
// all of the device's observations).
enum class LinkAreaPasses {
  kWholeStore,    // every observation, oldest first (the default: the
                  // module's own reading of the store is tested that way)
  kPictureAreas,  // the observations whose "PLOTR" begins with the name of
                  // the picture being drawn (its name record's key,
                  // page_key_length; "PLOTR" for a picture with neither a name
                  // nor a member name; a picture named by its member name
                  // reads the whole store), oldest first: the ones the
                  // module takes for the page, so that a page's pass costs
                  // that page's observations, not the document's (svgplay's
                  // choice: 4000 pages of two hot spots each took 21.9 s and
                  // 1.06 GiB with every pass reading the whole store)
};
// kOk, or kOtherThread (nothing changed) from a thread the host does not serve.
int32_t set_link_area_passes(Host& host, LinkAreaPasses passes);

// ------------------------------------------------ the output data area

// How far the picture's output data area answers.
enum class OutputDataStage {
  kTokenOnly,   // the token's object answers no output data object
  kNoList,      // the output data object answers no list holder
  kList,        // the holder's list: the store's areas, then the extra ones
  kExtraOnly,   // the holder's list: the extra areas only (the store's stay with the data set)
};
// Names the token "QDR_ODA" on the options' delivery anchor (made the
// default anchor when the options hold none) with an object answering as
// far as `stage`. False when the library record has no options block.
bool install_output_data_area(Host& host, GsublibRecord* gsublib, OutputDataStage stage);
// An extra area of the output data area, laid out as given (a count beyond
// the points given, or a negative one, is the test's to choose).
void add_output_data_area(Host& host, const std::string& text, int32_t text_length, const std::string& shape,
                          const std::vector<LinkAreaPoint>& points, int32_t point_count);
// The requests the output data area answered so far ("0x02FD000C", ...;
// the newest kRecordsKept at least).
std::vector<std::string>& output_data_requests(Host& host);

}  // namespace zolhost
