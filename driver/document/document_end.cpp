// The end of the document (`yugfesl`): the last page, the trailer, the
// end of a compressed document's deflate stream, the close of the output
// and the release of every record.
//
// The trailer after the last page group: the index page (page buttons and
// more than one page), the tooltip groups, the definitions block (embedded
// SVG fonts, the style sheets, the page clip path), the script block and
// "</svg>". A compressed document's deflate stream then takes the last of
// its text and ends (GZIP or ZLIB wrapper); its last records of at most 255
// bytes are written (writer/document_stream.h).
//
// A document whose buffer could not grow (the task ended then) is
// incomplete: its end writes nothing more and delivers nothing, and
// releases its output, temporary file, font engine and every record.
//
// Without a document (never opened, or ended already) the entry answers
// kNoDocument. A document in which nothing was drawn is discarded (nothing
// is delivered, the viewer is not run) and answers the warning
// kNothingDrawn; one opened for queries only has no output and answers 0.
//
// Failures: a document that holds a failure (its outcome's,
// writer/document_outcome.h, failure_to_end: a stored failure of an entry,
// as the entry answered it, or a kept failure: a refusal, a page entry's
// failure, the link areas' data set at the end of a page, a failure for
// want of a resource an entry answered) is not whole and writes nothing
// more; a failure of
// the link-area data set's pass stops the trailer; a failure of the
// compressor (at any time during the document) stops the compression; either
// way the output is closed without delivering anything (a partial or missing
// document is never handed on), every record is released and the entry
// returns that failure (a kept failure told in the error log). Otherwise the
// result is the close's status (a write failure kept by the output also
// means nothing is delivered; the warning kDeliveredNotFlushed, that the
// document and its images are in place but their folder could not be
// flushed to the disk).
#include <cstring>

#include "binding/entries.h"
#include "binding/host_calls.h"
#include "binding/pool_memory.h"
#include "document/document_release.h"
#include "document/lifecycle.h"
#include "fonts/font_record.h"
#include "images/image_entries.h"
#include "interactive/hot_spots.h"
#include "interactive/index_page.h"
#include "interactive/paging_buttons.h"
#include "interactive/paging_script.h"
#include "interactive/script_prologue.h"
#include "interactive/tooltip_script.h"
#include "output/output.h"
#include "text/svg_fonts.h"
#include "writer/document_stream.h"
#include "writer/page_group.h"
#include "writer/pending_element.h"
#include "writer/text_sink.h"

namespace zolpdsvg {

using namespace zolhost;

namespace {

constexpr int32_t kNameRoom = 256;
constexpr int32_t kDirectoryRoom = 1024;
constexpr int32_t kButtonBarHeight = 21;

// The lines of the button classes, each with its line end; the two text
// classes are written around their font family.
constexpr Piece kButtonClasses[] = {
    "    a { cursor:pointer } \r\n",
    "     .ActiveClass       { fill: #275E94; stroke: #275E94; font-family: '",
    "     .DisabledClass     { fill: #A9A9A9; stroke: #A9A9A9; font-family: '",
    "     .RectClass         { fill: #F1EACB; stroke: #996600; }\r\n",
    "     .RolloverRectClass { fill: #CFDEEB; stroke: #7F9DB9; }\r\n",
};
constexpr Piece kButtonClassEnd{"'; font-size:12px; }\r\n"};

// The family of the buttons' text: the tooltip text's (the family the
// host configured, an installed one), when it is a plain name that a
// quoted style-sheet string holds as it is; else the generic monospace.
void button_family(SvgWriter* W) {
  const int32_t n = W->interactive.tooltip_family_len;
  bool plain = n > 0 && n <= static_cast<int32_t>(sizeof W->interactive.tooltip_family);
  for (int32_t i = 0; plain && i < n; ++i) {
    const char c = W->interactive.tooltip_family[i];
    plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '-' ||
            c == '_' || c == '.';
  }
  if (plain) {
    svg_sink(W, W->interactive.tooltip_family, n);
  } else {
    svg_append(W, "monospace");
  }
}

bool paging(const SvgWriter* W) { return W->interactive.control_buttons == 1 && W->counters.page > 1; }

// With control buttons every page carries a button bar, the one page of a
// document too, whether the host ended it or the end of the document does:
// the view box and the pages' place below it make room for a bar from the
// start. The bars' classes, their room in the clip box and the functions
// their buttons call then come with the document.
bool bars(const SvgWriter* W) { return W->interactive.control_buttons == 1; }

// The index page, titled with the output file's name.
void index_page(SvgWriter* W, DeviceRecord* device) {
  FileInformation information{};
  yxrinfo(nullptr, device->output_file, W->env, 1023, 0, &information);
  if (information.name == nullptr || information.name_length <= 0) return;
  char name[kNameRoom];
  char directory[kDirectoryRoom];
  int32_t name_length = kNameRoom;
  int32_t directory_length = kDirectoryRoom;
  if (yxname2(name, &name_length, information.name, information.name_length, directory, &directory_length) != 0)
    return;
  if (name_length < 0 || name_length > kNameRoom) return;
  write_IndexPage(W, name, name_length);
}

// The clip path of the page groups: the page, and the button bar above it
// when the pages carry button bars (`bar`). A bar wider than its page (a
// page narrower than the bar) has a rectangle of its own.
void clip_box(SvgWriter* W, bool bar) {
  svg_reset_column(W);
  svg_append(W, "<clipPath id=\"clipBox\">\r\n");
  if (bar && bar_page_width(W) > W->settings.width) {
    svg_append(W, "<rect x=\"0\" y=\"");
    svg_append_number(W, -kButtonBarHeight);
    svg_append(W, "\" width=\"");
    svg_append_number(W, bar_page_width(W));
    svg_append(W, "\" height=\"");
    svg_append_number(W, kButtonBarHeight);
    svg_append(W, "\"/>\r\n");
    bar = false;
  }
  svg_append(W, "<rect x=\"0\" y=\"");
  svg_append_number(W, bar ? -kButtonBarHeight : 0);
  svg_append(W, "\" width=\"");
  svg_append_number(W, W->settings.width);
  svg_append(W, "\" height=\"");
  const int64_t height = static_cast<int64_t>(W->settings.height) + (bar ? kButtonBarHeight : 0);
  svg_append_number(W, saturate32(height));
  svg_append(W, {"\"/>\r\n", "</clipPath>\r\n"});
}

// Everything after the last drawing call up to "</svg>". Returns 0, or the
// failure that stopped it (the hot spots' data set).
int32_t write_trailer(DeviceRecord* device, SvgDCB* dcb) {
  SvgWriter* W = &dcb->writer;
  W->document_ended = 1;
  // A page the host has ended already is the last page: its bar and hot
  // spots are written; what only the end of the document adds joins them.
  const bool last_page_ended = W->page.ended == 1;
  W->page.ended = 0;
  // The bar an ended page owes is the last page's: its Next and Last lead
  // nowhere.
  write_owed_bar(W);
  if (!last_page_ended) {
    W->page.offset = next_page_offset(W);
    if (bars(W)) write_paging_buttons(W);
  }
  const int32_t status = last_page_ended ? document_hot_spots(device, W) : page_hot_spots(device, W, true);
  if (status != 0) return status;
  svg_append(W, "</g>\r\n");
  if (paging(W)) index_page(W, device);
  if (W->interactive.tooltip_lines > 0) define_tooltip(W);
  svg_reset_column(W);

  svg_append(W, "<defs>\r\n");
  if (dcb->default_font != nullptr && dcb->default_font->embeddable != 0 && W->fonts.embedding != 0)
    def_svgfonts(W->env, W, dcb->default_font);
  svg_reset_column(W);
  // Every text is drawn unkerned, as wide as the text-extent query measures
  // it (the sum of the advances), so that a label placed by its extent ends
  // where its script expects; a client that kerns by default set such a
  // text up to a few per cent narrower. Browsers take `font-kerning`,
  // Inkscape only the font feature. Its blanks are kept as written: the
  // root's xml:space does not reach the texts in Chromium, which would
  // fold a run of blanks into one and draw the text narrower than its
  // extent. Chromium keeps them with `preserve`; `preserve-spaces`, which
  // Chromium does not know, keeps a line feed in the text a blank in
  // Firefox, as xml:space has it (`preserve` alone, or `white-space: pre`,
  // would break the line there, in Inkscape too, which knows neither).
  svg_append(W, {"<style type=\"text/css\"><![CDATA[\r\n",
                 "    text { font-kerning: none; font-feature-settings: 'kern' 0; white-space-collapse: preserve; "
                 "white-space-collapse: preserve-spaces; stroke-width: "});
  svg_decimal(W, W->settings.text_stroke_width);
  svg_append(W, " }\r\n");
  if (bars(W)) {
    svg_reset_column(W);
    for (int i = 0; i < 5; ++i) {
      svg_append(W, kButtonClasses[i]);
      if (i == 1 || i == 2) {
        button_family(W);
        svg_append(W, kButtonClassEnd);
      }
      if (i == 2) svg_reset_column(W);
    }
  }
  svg_append(W, "]]></style>\r\n");
  svg_reset_column(W);
  if (flag_on(W->settings.clip_path)) clip_box(W, bars(W));
  if (flag_on(W->interactive.tooltips) && W->interactive.tooltip_lines > 0)
    svg_append(W, {"<style type=\"text/css\"><![CDATA[\r\n", "    text.ietiptext { white-space: normal }\r\n",
                   "    text.tiptext { white-space: pre }\r\n", "]]></style>\r\n"});
  svg_append(W, "</defs>\r\n");

  init_script(W);
  if (flag_on(W->interactive.tooltips) && W->interactive.tooltip_lines > 0) tooltip_script(W);
  if (bars(W)) paging_script(W);
  svg_append(W, {"]]></script>\r\n", "</svg>\r\n"});
  return 0;
}

}  // namespace

int32_t yugfesl(DeviceRecord* device) {
  SvgDCB* dcb = dcb_of(device);
  if (dcb == nullptr) return kNoDocument;
  SvgWriter* W = &dcb->writer;
  int32_t status = 0;
  // A document that holds a failure is not whole: nothing of it is
  // delivered, and why goes to the error log.
  const int32_t held = failure_to_end(W);
  if (held < 0) {
    status = held;
    yprrlog(W->env != nullptr ? W->env : device->env, status);
  } else if (W->iocb != nullptr && W->document.exhausted != 0) {
    status = kOutOfMemory;
  } else if (W->iocb != nullptr) {
    close_pending(W, PendingForm::kUngated);
    // A failure to get memory while the trailer is written leaves a
    // document other than the one drawn: it is not delivered.
    const int32_t before = W->outcome.stored;
    status = write_trailer(device, dcb);
    if (status == 0 && before == 0 && W->outcome.stored == kOutOfMemory) status = kOutOfMemory;
    const bool in_memory = W->settings.compression_method == kCompressInMemory;
    if (status == 0 && in_memory) status = deflate_document_end(W);
    buffcode(W->iocb, nullptr, 0);  // the record being filled, or dropped after a failure
    if (in_memory && W->document.data != nullptr) {
      std::memset(W->document.data, 0, static_cast<size_t>(W->document.capacity));
      W->document.length = 0;
    }
    // The note of the image files is issued only for a document written.
    ImageFilesNote images{};
    if (status == 0 && W->images_written != 0 && W->nothing_drawn == 0) images = image_files_note(device);
    const int32_t closed = yugpcls(W->iocb, status != 0 || W->nothing_drawn == 1 ? 0 : 1);
    W->iocb = nullptr;
    if (status == 0) status = closed;
    // In place but not flushed, the images are where the note says.
    if (status == 0 || status == kDeliveredNotFlushed) issue_image_files_note(images);
    // A document in which nothing was drawn went nowhere: the answer says so.
    if (status == 0 && W->nothing_drawn == 1) status = kNothingDrawn;
  }
  release_document(device, dcb);
  return status;
}

}  // namespace zolpdsvg
