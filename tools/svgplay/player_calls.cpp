// The player's calls: each call's host records, made from its arguments,
// and the entry of the device or user-aggregate vector it reaches.
#include <cctype>
#include <cstring>
#include <stdexcept>

#include "host/status.h"
#include "host_link_areas.h"
#include "player_state.h"
#include "png_file.h"

namespace svgplay::replay {

namespace {

// The channels are 16-bit: the hex form takes the high byte of each and the brackets hold the full
// values, so 65535, 32768, 0 reads "#FF8000 (65535 32768 0)".
std::string rgb_text(uint16_t r, uint16_t g, uint16_t b) {
  char text[64];
  std::snprintf(text, sizeof text, "#%02X%02X%02X (%u %u %u)", r >> 8, g >> 8, b >> 8, r, g, b);
  return text;
}

}  // namespace

// Runs one call by its id. Short calls go straight to a driver entry here, and those with records
// to build go to a method of their own. A driver status comes back through answered(); kNoStatus
// is the answer where there is no status to report, as after yugflsh or yugorgn.
Answer Player::perform(const Call& c) {
  DeviceHandle* h = handle_;
  // Narrows a named argument to the 32 bits the entries take; a method that needs the 64-bit
  // value, such as an angle of a font, reads the argument itself.
  auto n = [&](const char* name) { return static_cast<int32_t>(c.arg(name).number); };
  switch (c.spec->id) {
    // ---- the document
    case CallId::Open: return open(c);
    case CallId::Close: return answered(dev().yugfesl(device_->record()));
    case CallId::Page: return page(c);
    case CallId::EndPage: dev().yugflsh(h); return kNoStatus;
    case CallId::Geometry: return answered(dev().yuggeom(h, n("a"), n("b"), n("c"), n("d")));
    case CallId::Origin: dev().yugorgn(h, n("x"), n("y")); return kNoStatus;
    case CallId::DeviceInfo: return device_info(c);
    case CallId::DeviceStatus: return device_status(c);
    case CallId::Clip: return answered(dev().yugclip(h));
    case CallId::PixelCopy: return answered(dev().yugpblt(nullptr, n("x1"), n("y1"), h, n("x2"), n("y2")));
    case CallId::NoOp: return answered(dev().yugudsim());
    case CallId::HostRebi: return answered(dev().yugrebi(h, nullptr, nullptr, nullptr));
    case CallId::HostScmp: return answered(dev().yugscmp(h, nullptr, nullptr, nullptr));
    case CallId::HostRdim: return answered(dev().yugrdim(h, nullptr, nullptr, nullptr));

    // ---- attributes
    case CallId::Background: return answered(dev().yugback(h, color_handle(c.arg("color"))));
    case CallId::Color: return answered(dev().yugsclr(h, color_handle(c.arg("color"))));
    case CallId::Mode: return answered(dev().yugmode(h, n("mode")));
    case CallId::LineStyle: return answered(dev().yugstyl(h, n("width"), n("style"), n("cap"), n("join")));

    // ---- the colour list
    case CallId::DefineColor: return define_color(c);
    case CallId::ModifyColor: return modify_color(c);
    case CallId::QueryColor: return query_color(c);
    case CallId::ReleaseColor: {
      ColorItem item{};
      // The handle is read before the name's entry is set to -1, so the driver is given the handle
      // the colour had until now. A colour given by number leaves the names as they are.
      item.handle = color_handle(c.arg("color"));
      // The name stays, with no handle: a script defines and releases
      // colours of the same few names line after line.
      if (!c.arg("color").is_number) {
        auto it = colors_.find(c.arg("color").text);
        if (it != colors_.end()) it->second = -1;
      }
      return answered(dev().yugdrcl(h, &item, 1));
    }
    case CallId::ListColors: return list_colors(c);
    case CallId::FreeColorList: {
      // The member is cleared before the driver gets the list, so a second free-color-list passes
      // null instead of an address already handed back.
      RgbValue* list = color_list_;
      color_list_ = nullptr;
      return answered(dev().yugdfrg(h, list));
    }

    // ---- fonts
    case CallId::Font: return font(c);
    case CallId::UseFont: {
      SvgFontRecord* record = font_of(c.arg("font"));
      const int32_t status = dev().yugfont(h, record);
      // A font the driver refuses leaves the earlier one as the current font.
      if (status == kOk) current_font_ = record;
      return answered(status);
    }
    case CallId::ReleaseFont: {
      // The record is looked up before its name is erased; the local pointer then serves both
      // faces_ and the driver. The name is gone whatever status the release returns.
      SvgFontRecord* record = font_of(c.arg("font"));
      fonts_.erase(c.arg("font").text);
      // The driver frees a font at its last release, and may give its
      // address to the next one.
      faces_.font_released(record);
      return answered(dev().yugdfrf(h, record));
    }
    case CallId::FontInfo: return font_info(c);
    case CallId::FontAttributes: return font_attributes(c);
    case CallId::CharMetrics:
    case CallId::TextExtent:
    case CallId::TextBox: return measure(c);
    case CallId::FontTable: return font_table(c);
    case CallId::FreeFontTable: {
      // A name without an entry gives a null pointer here, because the lookup creates an empty
      // entry; the erase below removes it again.
      FontTable* table = font_tables_[c.arg("table").text];
      font_tables_.erase(c.arg("table").text);
      return answered(dev().yugdfft(h, table));
    }

    // ---- drawing
    case CallId::Dot: return answered(dev().yugdot(h, n("x"), n("y")));
    case CallId::Move: return answered(dev().yugmove(h, n("x"), n("y")));
    case CallId::Draw: return answered(dev().yugdraw(h, n("x"), n("y")));
    case CallId::Line: return answered(dev().yugline(h, n("x1"), n("y1"), n("x2"), n("y2")));
    case CallId::Rect: return answered(dev().yugrect(h, n("x"), n("y"), n("width"), n("height"), n("fill")));
    case CallId::Arc:
      return answered(dev().yugarc(h, n("x"), n("y"), n("rx"), n("ry"), n("start"), n("sweep"), n("code")));
    case CallId::Pie: return answered(dev().yugpie(h, n("x"), n("y"), n("rx"), n("ry"), n("start"), n("sweep")));
    case CallId::Text: {
      // The length handed over counts bytes, not characters: an accented letter of two UTF-8 bytes
      // counts as 2.
      const std::string& text = c.arg("text").text;
      return answered(dev().yugtext(h, n("x"), n("y"), reinterpret_cast<const uint8_t*>(text.c_str()),
                                    static_cast<int32_t>(text.size())));
    }

    // ---- aggregates
    case CallId::Aggregate: {
      // The kind is entered with the name because later calls give just the name:
      // rewrite-aggregate needs the kind to count its elements, and a natural drawing code is
      // chosen from it.
      AggregateObject* object = new_aggregate(c.arg("name").text, c.arg("kind").number);
      return answered(dev().yugudbag(h, object, n("capacity"), n("kind")));
    }
    case CallId::MakeAggregate: return make_aggregate(c, false);
    case CallId::RewriteAggregate: return make_aggregate(c, true);
    case CallId::JoinAggregates: {
      // Both operands and the kind are read before the result's name is entered, so a result that
      // takes an operand's name does not change what these lookups find. The result has the kind
      // of the first operand.
      AggregateObject* first = aggregate_of(c.arg("first"));
      AggregateObject* second = aggregate_of(c.arg("second"));
      const int64_t kind = aggregates_.at(c.arg("first").text).kind;
      AggregateObject* result = new_aggregate(c.arg("name").text, kind);
      return answered(dev().yugudjag(h, result, first, second));
    }
    case CallId::DrawAggregate:
      return answered(dev().yugdagg(h, n("x"), n("y"), aggregate_of(c.arg("aggregate")), aggregate_code(c)));
    case CallId::AddPoint: return answered(agg().yuguapnt(aggregate_of(c.arg("aggregate")), n("x"), n("y")));
    case CallId::AddLine:
      return answered(agg().yugualin(aggregate_of(c.arg("aggregate")), n("x1"), n("y1"), n("x2"), n("y2")));
    case CallId::AddBox:
      return answered(agg().yuguabox(aggregate_of(c.arg("aggregate")), n("x"), n("y"), n("width"), n("height")));
    case CallId::AddArc:
      return answered(agg().yuguaarc(aggregate_of(c.arg("aggregate")), n("x"), n("y"), n("rx"), n("ry"), n("start"),
                                     n("sweep")));
    case CallId::EndRun: return answered(agg().yuguenda(aggregate_of(c.arg("aggregate"))));
    case CallId::FreeAggregate: {
      // As with a font, the pointer is taken first and the name erased before the driver frees the
      // object, so the name no longer leads to it afterwards.
      AggregateObject* object = aggregate_of(c.arg("aggregate"));
      aggregates_.erase(c.arg("aggregate").text);
      return answered(agg().yugufagg(object));
    }
    case CallId::AggregateBox: return aggregate_box(c);

    // ---- images
    case CallId::Image: return image(c);
    case CallId::BeginImage: return answered(dev().yugbime(h, &image_of(c.arg("image")).record));
    case CallId::DrawImage:
      return answered(dev().yugwime(&image_of(c.arg("image")).record, n("source-x"), n("source-y"), h, n("x"), n("y"),
                                    n("width"), n("height")));
    case CallId::ImageSize:
      // This entry takes the height before the width, unlike yugwime and yugrect above.
      return answered(dev().yugsime(&image_of(c.arg("image")).record, n("height"), n("width"), n("third")));
    case CallId::ReleaseImage: return answered(dev().yuguime(&image_of(c.arg("image")).record));

    // ---- hot spots
    case CallId::Link:
    case CallId::Tooltip: return area(c);
  }
  // The cases above all return, so this is reached just by an id that has no case; a new CallId
  // needs one added to the switch.
  throw std::logic_error("svgplay: a call without a handler");
}

// Opens the document on the player's handle. A height that open_refusal turns down is thrown as a
// ReplayError at the call's column before the driver is reached, so the device is untouched by it.
Answer Player::open(const Call& c) {
  const std::string refused = open_refusal(c);
  if (!refused.empty()) throw ReplayError{c.column, refused};
  DeviceHandle* h = handle_;
  // query=yes is the same as bit 1 of the flags, and is merged into them: flags=4 with query=yes
  // goes to the driver as 5, and flags=1 stays 1.
  const int32_t flags = static_cast<int32_t>(c.arg("flags").number) | (c.arg("query").number != 0 ? 1 : 0);
  const int32_t status = dev().yuggpre(&h, nullptr, nullptr, static_cast<int32_t>(c.arg("width").number),
                                       static_cast<int32_t>(c.arg("height").number), flags, task_->env());
  // The driver may put another handle in h, and later calls must use that one. A null leaves the
  // player with the handle it had, so the calls after a failed opening still have one to pass.
  if (h != nullptr) handle_ = h;
  return answered(status);
}

// Describes the page about to begin in the picture record, then begins it.
Answer Player::page(const Call& c) {
  // The name and description go into the picture record before yugeras begins the page they
  // describe. Without gsublib_ the two arguments are passed over and the page simply begins.
  if (gsublib_ != nullptr) {
    const Value& name = c.arg("name");
    const Value& description = c.arg("description");
    // An argument left out is passed as nullopt and one given as "" as an empty text, so the two
    // stay distinct for the host record.
    set_page_name(host_, name.given ? std::optional<std::string_view>(name.text) : std::nullopt);
    set_page_description(host_, description.given ? std::optional<std::string_view>(description.text) : std::nullopt);
  }
  dev().yugeras(handle_);
  return kNoStatus;
}

Answer Player::device_info(const Call& c) {
  const DeviceInformation* info = dev().yuginfo(handle_);
  // A missing record is a result to show, not a failure: the script's output says "none" and the
  // call has no status. device_status does the same.
  if (info == nullptr) {
    print(c, "none");
    return kNoStatus;
  }
  char text[512];
  std::snprintf(text, sizeof text,
                "width %d height %d overrides %d x %d resolution %g x %g dots/mm flags 0x%X text %d x %d "
                "colour depth %d colours %d capabilities %d",
                info->width, info->height, info->width_override, info->height_override, info->x_resolution,
                info->y_resolution, static_cast<unsigned>(info->flags), info->text_columns, info->text_rows,
                info->color_depth, info->colors, info->capabilities);
  print(c, text);
  return kNoStatus;
}

Answer Player::device_status(const Call& c) {
  const DeviceStatus* status = dev().yugstat(handle_);
  if (status == nullptr) {
    print(c, "none");
    return kNoStatus;
  }
  std::string font = status->font == nullptr ? "none" : "a font record";
  // Turns the driver's record address back into the script's name for it. Null entries are
  // skipped, since a failed font request can leave one. Where two names share a record, the last
  // one visited is shown, and a record under no name stays "a font record".
  for (const auto& [name, record] : fonts_)
    if (record != nullptr && record == status->font) font = name;
  char text[512];
  std::snprintf(text, sizeof text,
                "font %s colour %lld background %lld origin %d %d mode %d line width %d style %d cap %d join %d",
                font.c_str(), static_cast<long long>(status->color), static_cast<long long>(status->background),
                status->origin_x, status->origin_y, status->mode, status->line_width, status->line_style,
                status->line_cap, status->line_join);
  print(c, text);
  return kNoStatus;
}

// ---- the colour list

Answer Player::define_color(const Call& c) {
  ColorItem item{};
  // The item carries values both ways: the colour goes in and the handle comes out. Starting at -1
  // means that a definition which sets no handle stores the same mark release-color leaves on a
  // name.
  item.handle = -1;
  const Value& value = c.arg("value");
  item.red = value.rgb[0];
  item.green = value.rgb[1];
  item.blue = value.rgb[2];
  item.list = c.arg("private").number != 0 ? kColorPrivate : kColorShared;
  const int32_t status = dev().yugdlcl(handle_, &item, 1);
  // The name is entered whatever the status, so it replaces an earlier handle of that name even
  // when the definition fails.
  colors_[c.arg("name").text] = item.handle;
  if (status == kOk && options_.trace)
    std::fprintf(err_, "%s: define-color %s: handle %lld%s\n", where(c).c_str(), c.arg("name").text.c_str(),
                 static_cast<long long>(item.handle), item.changed == kColorShownOtherwise ? ", shown otherwise" : "");
  return answered(status);
}

Answer Player::modify_color(const Call& c) {
  ColorItem item{};
  item.handle = color_handle(c.arg("color"));
  const Value& value = c.arg("value");
  item.red = value.rgb[0];
  item.green = value.rgb[1];
  item.blue = value.rgb[2];
  const int32_t status = dev().yugdmcl(handle_, &item, 1);
  // A handle the list does not hold still returns kOk; the item's changed field alone tells, so it
  // is printed as a result while the status stays kOk.
  if (status == kOk && item.changed == kColorUnknownHandle)
    print(c, "the colour list holds no handle " + std::to_string(item.handle));
  return answered(status);
}

Answer Player::query_color(const Call& c) {
  uint16_t rgb[3] = {0, 0, 0};
  const int32_t status = dev().yugdqcl(handle_, color_handle(c.arg("color")), rgb);
  if (status == kOk) {
    // The colour is shown as the script wrote it: its number when given by handle, otherwise its
    // name.
    const Value& v = c.arg("color");
    print(c, (v.is_number ? std::to_string(v.number) : v.text) + " " + rgb_text(rgb[0], rgb[1], rgb[2]));
  }
  return answered(status);
}

Answer Player::list_colors(const Call& c) {
  RgbValue* list = nullptr;
  int32_t count = 0;
  const int32_t status = dev().yugdlrg(handle_, &list, &count);
  if (status == kOk) {
    print(c, std::to_string(count) + " shared colours");
    for (int32_t i = 0; list != nullptr && i < count; ++i)
      std::fprintf(out_, "  %s\n", rgb_text(list[i].red, list[i].green, list[i].blue).c_str());
  }
  // The list is kept for free-color-list to hand back, and this does not depend on the status. A
  // null answer leaves the list kept earlier in place.
  if (list != nullptr) color_list_ = list;
  return answered(status);
}

// ---- fonts

Answer Player::font(const Call& c) {
  requests_.emplace_back();
  // The request is filled in place inside requests_, because the descriptor holds pointers into
  // its two strings. Building it elsewhere and moving it in could leave those pointers at the old
  // strings' storage, and requests_ must not relocate its elements while the pointers are in use.
  FontRequest& request = requests_.back();
  FontDescriptor& d = request.descriptor;
  d = default_font_request();
  request.typeface = c.arg("typeface").text;
  request.face = c.arg("face").text;
  // The default request's names stay unless the call gives its own; an empty name that was given
  // does replace the default. The numbers below are taken from the call without this test.
  if (c.arg("typeface").given) d.typeface_name = request.typeface.c_str();
  if (c.arg("face").given) d.face_name = request.face.c_str();
  d.size = static_cast<int32_t>(c.arg("size").number);
  d.family = static_cast<int32_t>(c.arg("family").number);
  d.style = static_cast<int32_t>(c.arg("style").number);
  d.weight = static_cast<int32_t>(c.arg("weight").number);
  d.width = static_cast<int32_t>(c.arg("width").number);
  d.charset_id = static_cast<int32_t>(c.arg("charset").number);
  d.baseline_angle = c.arg("angle").number;
  d.char_angle = c.arg("rotation").number;
  // Added to the default attributes with OR, so bits already set there are kept.
  if (c.arg("dots").number != 0) d.attributes |= kFontSizeInDots;
  SvgFontRecord* record = nullptr;
  const int32_t status = dev().yugdgtf(handle_, &record, &d);
  // Stored whatever the status, so after a failure the name can hold a null record; a lookup by
  // name must allow for that.
  fonts_[c.arg("name").text] = record;
  return answered(status);
}

Answer Player::font_info(const Call& c) {
  FontQueryInfo info{};
  const int32_t status = dev().yugdqft(handle_, font_of(c.arg("font")), &info);
  if (status == kOk) {
    FontDescriptor d{};
    // The descriptor comes back as raw bytes inside the answer. Copying it into a typed record
    // avoids reading it through a cast pointer, and needs FontDescriptor to be at least as large
    // as that field.
    std::memcpy(&d, info.descriptor, sizeof info.descriptor);
    char text[256];
    std::snprintf(text, sizeof text,
                  "family %d size %d style %d weight %d width %d charset %d ascent %d descent %d max advance %d",
                  d.family, d.size, d.style, d.weight, d.width, d.charset_id, info.ascent, info.descent,
                  info.max_advance);
    print(c, text);
  }
  return answered(status);
}

Answer Player::font_attributes(const Call& c) {
  const std::vector<int64_t>& codes = c.arg("codes").list;
  constexpr int32_t kRoom = 256;
  std::vector<FontAttributeItem> items(codes.size());
  // One buffer per code, sized before the addresses are taken: growing this vector later, or a
  // buffer in it, could invalidate the text pointers stored in the items.
  std::vector<std::vector<char>> texts(codes.size(), std::vector<char>(kRoom, 0));
  for (size_t i = 0; i < codes.size(); ++i) {
    items[i].code = static_cast<int16_t>(codes[i]);
    // This field has two roles: it goes in as the room of the text buffer, and comes back as the
    // text's length or as the number asked for.
    items[i].value.integer = kRoom;
    items[i].text = texts[i].data();
  }
  const int32_t status =
      dev().yugqfat(handle_, font_of(c.arg("font")), items.data(), static_cast<int32_t>(items.size()));
  // A failure of the whole call prints nothing. Once the call succeeds, each code has its own
  // status, so one that fails prints that status and the others still print their values.
  if (status != kOk) return answered(status);
  for (size_t i = 0; i < items.size(); ++i) {
    const FontAttributeItem& item = items[i];
    std::string answer;
    if (item.status != kOk) {
      answer = "status " + hex(item.status);
    } else if (item.value_type == kFontValueText) {
      // The returned length is held to the buffer before the text is copied: -3 becomes 0, 12
      // stays 12 and 300 becomes 256. The text is taken by this length and needs no closing zero.
      const int32_t length = item.value.integer < 0 ? 0 : (item.value.integer > kRoom ? kRoom : item.value.integer);
      answer = "\"" + std::string(texts[i].data(), static_cast<size_t>(length)) + "\"";
    } else if (item.value_type == kFontValueWide) {
      answer = std::to_string(item.value.wide);
    } else {
      answer = std::to_string(item.value.integer);
    }
    print(c, "code " + std::to_string(item.code) + " " + answer);
  }
  return answered(status);
}

// char-metrics, text-extent and text-box.
Answer Player::measure(const Call& c) {
  // The three measuring calls share the font lookup, the text buffer and the ending. Their result
  // records start zeroed, so formatting them before the status is tested is well defined even if
  // the driver wrote nothing; the line is printed just on kOk.
  SvgFontRecord* record = font_of(c.arg("font"));
  char text[256];
  int32_t status = kOk;
  if (c.spec->id == CallId::CharMetrics) {
    const std::string& ch = c.arg("char").text;
    CharMetrics m{};
    // No length goes with the character, just its address. For an empty text that address holds
    // the string's closing zero byte.
    status = dev().yugdqch(handle_, record, reinterpret_cast<const uint8_t*>(ch.c_str()), &m);
    std::snprintf(text, sizeof text, "left %d right %d advance %d ascent %d descent %d", m.left, m.right, m.advance,
                  m.ascent, m.descent);
  } else {
    const std::string& s = c.arg("text").text;
    const auto* bytes = reinterpret_cast<const uint8_t*>(s.c_str());
    const auto length = static_cast<int32_t>(s.size());
    if (c.spec->id == CallId::TextExtent) {
      TextExtent e{};
      status = dev().yugdtxs(handle_, record, bytes, length, &e);
      std::snprintf(text, sizeof text, "ascent %d descent %d width %d", e.ascent, e.descent, e.width);
    } else {
      TextBox b{};
      status = dev().yugqtbp(handle_, record, bytes, length, &b);
      std::snprintf(text, sizeof text, "(%d, %d) (%d, %d) (%d, %d) (%d, %d)", b.corner[0], b.corner[1], b.corner[2],
                    b.corner[3], b.corner[4], b.corner[5], b.corner[6], b.corner[7]);
    }
  }
  if (status == kOk) print(c, text);
  return answered(status);
}

Answer Player::font_table(const Call& c) {
  FontDescriptor filter = default_font_request();
  filter.family = static_cast<int32_t>(c.arg("family").number);
  filter.style = static_cast<int32_t>(c.arg("style").number);
  filter.weight = static_cast<int32_t>(c.arg("weight").number);
  filter.width = static_cast<int32_t>(c.arg("width").number);
  filter.charset_id = static_cast<int32_t>(c.arg("charset").number);
  FontTable* table = nullptr;
  const int32_t status = dev().yugdgft(handle_, &table, &filter);
  font_tables_[c.arg("name").text] = table;
  if (status == kOk && table != nullptr) {
    // The table's columns have separate counts, and a row can be read just as far as the shortest
    // reaches: 12 names with 10 styles give 10 rows. A negative count prints as 0 and the loop
    // below does not run.
    int32_t rows = table->name_count;
    for (int32_t count : {table->charset_count, table->weight_count, table->width_count, table->style_count,
                          table->spare_count, table->family_count})
      if (count < rows) rows = count;
    print(c, std::to_string(rows < 0 ? 0 : rows) + " fonts");
    for (int32_t r = 0; r < rows; ++r) {
      // With a column missing no row can be shown, so the listing ends after the heading that
      // gives the count.
      if (table->names == nullptr || table->families == nullptr || table->styles == nullptr ||
          table->weights == nullptr || table->widths == nullptr || table->charset_ids == nullptr)
        break;
      std::fprintf(out_, "  %s: family %d style %d weight %d width %d charset %d\n",
                   printable_text(table->names[r] != nullptr ? table->names[r] : "").c_str(), table->families[r],
                   table->styles[r],
                   table->weights[r], table->widths[r], table->charset_ids[r]);
    }
  }
  return answered(status);
}

// ---- aggregates

// make-aggregate, and rewrite-aggregate: the values as the element records
// of the aggregate's kind (16-bit fields).
Answer Player::make_aggregate(const Call& c, bool rewrite) {
  const std::vector<int64_t>& values = c.arg("values").list;
  std::vector<int16_t> elements(values.size() + 1, 0);  // never empty: a valid address
  // The element fields are 16 bits wide, so a larger value keeps its low 16 bits: 70000 becomes
  // 4464.
  for (size_t i = 0; i < values.size(); ++i) elements[i] = static_cast<int16_t>(values[i]);
  if (rewrite) {
    // A rewrite takes the kind from the aggregate already entered under the name, not from the
    // call, and makes no new object; at() throws if the name has no entry.
    const NamedAggregate& named = aggregates_.at(c.arg("aggregate").text);
    // The values are a flat list and the driver counts elements: with 2 fields to an element, 6
    // values are 3 elements. Values that do not fill a last element are not counted.
    const auto count = static_cast<int32_t>(values.size() / static_cast<size_t>(aggregate_fields(named.kind)));
    return answered(dev().yugudwag(handle_, named.object, elements.data(), count, aggregate_code(c), 0));
  }
  const int64_t kind = c.arg("kind").number;
  const auto count = static_cast<int32_t>(values.size() / static_cast<size_t>(aggregate_fields(kind)));
  AggregateObject* object = new_aggregate(c.arg("name").text, kind);
  return answered(dev().yugudmag(handle_, object, count, static_cast<int32_t>(kind), elements.data()));
}

// Gives the code for drawing or rewriting an aggregate. kNaturalAggregateCode stands for no choice
// by the script and is replaced by the code natural to the aggregate's kind; another value passes
// unchanged. The call must name its aggregate in the argument "aggregate".
int32_t Player::aggregate_code(const Call& c) const {
  const int64_t code = c.arg("code").number;
  if (code != kNaturalAggregateCode) return static_cast<int32_t>(code);
  return natural_aggregate_code(aggregates_.at(c.arg("aggregate").text).kind);
}

Answer Player::aggregate_box(const Call& c) {
  const void* box = agg().yugugbox(aggregate_of(c.arg("aggregate")));
  if (box == nullptr) {
    print(c, c.arg("aggregate").text + " has no box");
    return kNoStatus;
  }
  int16_t bounds[4];
  // Four 16-bit numbers are copied out of the driver's box, so it need not be aligned for them,
  // but it must be 8 bytes long.
  std::memcpy(bounds, box, sizeof bounds);
  print(c, c.arg("aggregate").text + " from (" + std::to_string(bounds[0]) + ", " + std::to_string(bounds[1]) +
               ") to (" + std::to_string(bounds[2]) + ", " + std::to_string(bounds[3]) + ")");
  return kNoStatus;
}

// ---- images

// Fills a host image record from inline pixels or a PNG file.
Answer Player::image(const Call& c) {
  auto image = std::make_unique<HostImage>();
  ImageRecord& r = image->record;
  const Value& file = c.arg("file");
  int width = 0, height = 0, bytes = 0;
  if (file.given) {
    // The decoded files are keyed by the address of their call, so the call run here must be the
    // very object the file was entered under; a copy of it would make at() throw.
    PngPixels& png = png_files_.at(&c);
    width = png.width;
    height = png.height;
    bytes = png.channels;
    // The pixels are moved out, not copied, so the entry in png_files_ holds its sizes but no
    // longer its pixels.
    image->pixels = std::move(png.pixels);
    r.kind = kImageDirect;
  } else {
    const Value& pixels = c.arg("pixels");
    width = static_cast<int>(c.arg("width").number);
    // The height follows from the list: 12 pixels at width 4 are 3 rows. The width must not be 0,
    // and pixels short of a full row add no height.
    height = static_cast<int>(pixels.list.size() / static_cast<size_t>(width));
    bytes = pixels.pixel_bytes;
    // Each pixel is written high byte first, as its digits read: 0x112233 at 3 bytes becomes 11,
    // 22, 33.
    for (int64_t p : pixels.list)
      for (int k = bytes - 1; k >= 0; --k) image->pixels.push_back(static_cast<uint8_t>(p >> (8 * k)));
    const Value& palette = c.arg("palette");
    r.kind = palette.given ? kImageColorHandles : kImageDirect;
    // The names are turned into handles now, so giving a name another colour later does not change
    // the handles this image holds.
    for (const std::string& name : palette.names) image->handles.push_back(color_handle(name));
  }
  r.width = static_cast<int16_t>(width);
  r.height = static_cast<int16_t>(height);
  // The row length is in bytes and the field has 16 bits: 100 pixels of 3 bytes give 300, and at 4
  // bytes a width of 8191 is the largest that fits.
  r.row_length = static_cast<int16_t>(width * bytes);
  r.bits_per_pixel = static_cast<uint8_t>(bytes * 8);
  r.pixel_flag = bytes == 4 ? 1 : 0;
  r.data_size = static_cast<int64_t>(image->pixels.size());
  // The record points into the vectors of its own HostImage, so it is filled after both are
  // complete; adding a pixel or handle later could move their storage. Moving the unique_ptr below
  // leaves the addresses as they are.
  r.pixels = image->pixels.data();
  r.palette_count = static_cast<int64_t>(image->handles.size());
  r.color_handles = image->handles.empty() ? nullptr : image->handles.data();
  auto& slot = images_[c.arg("name").text];
  // An image whose name is used again is kept, not destroyed, because the driver has been given
  // addresses of its record by calls such as begin-image.
  if (slot != nullptr) replaced_images_.push_back(std::move(slot));
  slot = std::move(image);
  return kNoStatus;
}

// ---- hot spots

Answer Player::area(const Call& c) {
  std::string text, problem;
  if (!area_attributes(c, &text, &problem)) throw ReplayError{c.column, problem};
  const std::vector<int64_t>& coordinates = c.arg("points").list;
  std::vector<LinkAreaPoint> points;
  // The coordinates are read in pairs, and an odd one at the end is left out: 5 numbers make 2
  // points.
  for (size_t i = 0; i + 1 < coordinates.size(); i += 2)
    points.push_back(LinkAreaPoint{static_cast<double>(coordinates[i]), static_cast<double>(coordinates[i + 1])});
  std::string shape = c.arg("shape").text;
  // Two points are taken as the opposite corners of a rectangle, another number as a polygon, the
  // same choice the warning for an unreachable area makes.
  if (!c.arg("shape").given) shape = points.size() == 2 ? "RECT" : "POLY";
  if (c.arg("list").number != 0) {
    // An area of the picture's output data area: no bound on its text or
    // points here (the driver keeps to its own).
    if (shape.empty() || shape.size() > kLinkShapeRoom) throw ReplayError{c.column, "a link area's shape has 1 to 4 bytes"};
    // toupper is undefined for negative values other than EOF, which a plain char above 127 can
    // be, hence the cast to unsigned char.
    for (char& ch : shape) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // The data area is installed once, at the first area that needs it. The flag is set after that
    // succeeds, so a refused installation is tried again by the next such call.
    if (!area_list_ && !install_output_data_area(host_, gsublib_, OutputDataStage::kExtraOnly))
      throw ReplayError{c.column, "the host has no picture options to hold an output data area"};
    area_list_ = true;
    add_output_data_area(host_, text, static_cast<int32_t>(text.size()), shape, points,
                         static_cast<int32_t>(points.size()));
    return kNoStatus;
  }
  // Without list=yes the area goes to the picture's page areas instead. make_link_area builds the
  // record first, and its error ends the call before anything is added.
  LinkArea record;
  std::string error;
  if (!make_link_area(c.arg("page").text, shape, text, points, &record, &error)) throw ReplayError{c.column, error};
  add_link_area(host_, record);
  return kNoStatus;
}

}  // namespace svgplay::replay
