// The picture being drawn, as a program describes it to the driver
// (include/host/pictures.h): the name and description of each page, and,
// through the records it makes ready, the hot spots (the link areas,
// host_link_areas.h) and the delivery of the files a document writes
// beside it (host_images.h).
//
// The driver finds the picture through the substitution library record on
// the default control-block anchor (control_blocks.h: GsublibRecord), or a
// device's own (below): the picture record names and describes the page
// that begins (yugeras), its link-area record leads to the host's
// link-area data set, its delivery object registers the image files
// written beside the output. A program
// makes these ready once for its host, then names each page before it
// begins it:
//
//   prepare_picture(host);
//   set_link_area_passes(host, LinkAreaPasses::kPictureAreas);  // optional
//   set_page_name(host, "Sales");
//   set_page_description(host, "Sales by quarter");
//   device.yugeras(handle);                     // the page "Sales" begins
//   LinkArea area;                              // a hot spot on it
//   make_link_area("Sales", "RECT", "HREF=\"q1.html\" TITLE=\"First quarter\"",
//                  {{140, 320}, {250, 500}}, &area, &error);
//   add_link_area(host, area);
//
// The hot spots are written when the printer's "Tooltips" option is on
// (its ADVANCED key). That picture is the host's: the pages of documents
// open at once share it, so a program names each page just before it
// begins it. What a program gives belongs to the documents of the host
// open when it is given, or, with none open, to the next whose opening
// begins (an opening that fails takes it with it), and reaches no other
// document (one that begins while others are open reads a view of the
// picture without what was given before it), and a program clears nothing
// itself: the names, descriptions and hot spots no open document can take
// any more go as documents begin and as more is given, so that the host
// keeps what the documents open at once need, however they overlap
// (picture_scope.h).
//
// A device may have a picture of its own: the same calls with the Device in
// place of the host (below, and host_link_areas.h) give it one, and from
// then on the device's documents read only it, never the host's (the
// device record's `picture_library`, records.h). Documents open at once on
// several devices then each get only their own names, descriptions and hot
// spots, pages of the same name included:
//
//   set_page_name(device_a, "Sales");          // device_a's next page
//   add_link_area(device_a, area_a);            // device_a's documents only
//   set_page_name(device_b, "Sales");
//   add_link_area(device_b, area_b);
//
// What is given for a device while its document is open belongs to that
// document, and while none is open to the device's next opening's; when a
// new document of the device begins, what was given for its earlier ones
// (and for openings that failed) goes (picture_scope.h). The device's
// picture goes with the Device.
#pragma once

#include <optional>
#include <string_view>

#include "host/control_blocks.h"
#include "host/pictures.h"

namespace zolhost {

class Host;
class HostDevice;

// The records the picture points to; they live as long as the host.
struct PictureTexts {
  PictureNameRecord name{};
  PictureDescriptionRecord description{};
  GraphicsOptions options{};
};

// Makes the host's picture ready, once (later calls answer the same
// record): the substitution library record the default anchor names
// ("__QDR_GSUBLIB", else "__GCB_GSUBLIB"), else one installed as
// "__GCB_GSUBLIB"; options that let a page's description through
// (kCopyPageDescription) when it has none; the host's link-area data set
// and delivery object. Null when the default anchor has no room for it,
// and from a thread the host does not serve (refused: the line on standard
// error names kOtherThread).
GsublibRecord* prepare_picture(Host& host);

// The name and the description of the page that begins next: a text, or
// none (std::nullopt; a page without a description is handed an empty one,
// so that it never shows the description of the page before). The name has at most kPictureNameRoom bytes (256),
// the description at most kPictureDescriptionRoom (2048): a longer one is
// refused (false, nothing changed), and so is a call from a thread the
// host does not serve (false; the line on standard error names
// kOtherThread). Both make the picture ready first. A name or description
// belongs to the documents of the host open when it is given, or, with none
// open, to the next whose opening begins (host_link_areas.h): a document
// never takes those given for one before it, nor for an opening that
// failed.
bool set_page_name(Host& host, std::optional<std::string_view> name);
bool set_page_description(Host& host, std::optional<std::string_view> description);

// ------------------------------------------------- a device's own picture

// Gives the device a picture of its own, once (later calls answer the same
// record): a substitution library record of its own with its picture
// record, options that let a page's description through
// (kCopyPageDescription), a link-area data set of its own reading the
// device's hot spots (host_link_areas.h) and the host's delivery object;
// the device record's `picture_library` names it. Null from a thread the
// host does not serve (refused: the line on standard error names
// kOtherThread), and once the device's host went (tasks/host_tasks.h).
GsublibRecord* prepare_picture(HostDevice& device);

// The name and the description of the device's next page, with the limits,
// the refusals and the empty description of the host's calls above. Both
// give the device its picture first.
bool set_page_name(HostDevice& device, std::optional<std::string_view> name);
bool set_page_description(HostDevice& device, std::optional<std::string_view> description);

}  // namespace zolhost
