// The player: host set-up, the module, and one handler per call.
#include "player.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>

#include "host/aggregates.h"
#include "host/colors.h"
#include "host/control_blocks.h"
#include "host/fonts.h"
#include "host/images.h"
#include "host/pictures.h"
#include "host/status.h"
#include "host_control_blocks.h"
#include "host_files.h"
#include "host_options.h"
#include "host_registry.h"
#include "host_link_areas.h"
#include "host_transcoders.h"
#include "loader.h"
#include "png_file.h"
#include "zolhost.h"

namespace svgplay {

using namespace zolhost;

namespace {

// What a call answered: a status, or nothing (entries without a result).
struct Answer {
  bool has_status = false;
  int32_t status = 0;
};
Answer answered(int32_t status) { return Answer{true, status}; }
constexpr Answer kNoStatus{};

// A host image record with the room behind it.
struct HostImage {
  ImageRecord record{};
  std::vector<uint8_t> pixels;
  std::vector<int64_t> handles;
};

// A font request with the texts it points to.
struct FontRequest {
  FontDescriptor descriptor{};
  std::string typeface;
  std::string face;
};

// The records the host describes the picture with. They live as long as the
// host, since the host's substitution library record points to them.
struct PictureTexts {
  PictureNameRecord name{};
  PictureDescriptionRecord description{};
  GraphicsOptions options{};
};

// A script error found while replaying (a file the script names).
struct ReplayError {
  int column;
  std::string message;
};

std::string hex(int32_t status) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%" PRIX32, static_cast<uint32_t>(status));
  return text;
}

std::string rgb_text(uint16_t r, uint16_t g, uint16_t b) {
  char text[64];
  std::snprintf(text, sizeof text, "#%02X%02X%02X (%u %u %u)", r >> 8, g >> 8, b >> 8, r, g, b);
  return text;
}

class Player {
 public:
  Player(Host& host, const Script& script, const PlayOptions& options, std::FILE* out, std::FILE* err)
      : host_(host), script_(script), options_(options), out_(out), err_(err) {}

  int run();

 private:
  const DeviceEntryVector& dev() const { return loader_.device(); }
  const UserAggregateVector& agg() const { return loader_.aggregate(); }

  Answer perform(const Call& call);
  void flush_host_lines();
  void print(const Call& call, const std::string& text) {
    std::fprintf(out_, "%s: %s\n", call.spec->name, text.c_str());
  }
  std::string where(const Call& call) const {
    return script_.source + ":" + std::to_string(call.line) + ":" + std::to_string(call.column);
  }

  // Objects named by the script.
  int64_t color_handle(const Value& v) {
    if (v.is_number) return v.number;
    auto it = colors_.find(v.text);
    return it != colors_.end() ? it->second : -1;
  }
  SvgFontRecord* font_of(const Value& v) {
    auto it = fonts_.find(v.text);
    return it != fonts_.end() ? it->second : nullptr;
  }
  AggregateObject* aggregate_of(const Value& v) { return aggregates_.at(v.text).object; }
  HostImage& image_of(const Value& v) { return *images_.at(v.text); }
  AggregateObject* new_aggregate(const std::string& name, int64_t kind) {
    objects_.push_back(std::make_unique<AggregateObject>(make_aggregate_object(device_->record(), &agg())));
    aggregates_[name] = NamedAggregate{objects_.back().get(), kind};
    return objects_.back().get();
  }

  Answer open(const Call& c);
  Answer page(const Call& c);
  Answer device_info(const Call& c);
  Answer device_status(const Call& c);
  Answer define_color(const Call& c);
  Answer modify_color(const Call& c);
  Answer query_color(const Call& c);
  Answer list_colors(const Call& c);
  Answer font(const Call& c);
  Answer font_info(const Call& c);
  Answer font_attributes(const Call& c);
  Answer font_table(const Call& c);
  Answer measure(const Call& c);
  Answer make_aggregate(const Call& c, bool rewrite);
  Answer aggregate_box(const Call& c);
  Answer image(const Call& c);
  Answer area(const Call& c);

  Host& host_;
  const Script& script_;
  const PlayOptions& options_;
  std::FILE* out_;
  std::FILE* err_;

  ModuleLoader loader_;
  std::unique_ptr<Task> task_;
  std::unique_ptr<Device> device_;
  DeviceHandle* handle_ = nullptr;
  std::string output_;

  // The picture being drawn, as the host describes it to the driver.
  GsublibRecord* gsublib_ = nullptr;
  bool area_list_ = false;  // the picture's output data area is installed
  PictureTexts* picture_ = nullptr;

  struct NamedAggregate {
    AggregateObject* object;
    int64_t kind;
  };
  std::map<std::string, int64_t> colors_;
  std::map<std::string, SvgFontRecord*> fonts_;
  std::map<std::string, FontTable*> font_tables_;
  std::map<std::string, NamedAggregate> aggregates_;
  std::map<std::string, std::unique_ptr<HostImage>> images_;
  std::vector<std::unique_ptr<AggregateObject>> objects_;      // every aggregate object made
  std::vector<std::unique_ptr<HostImage>> replaced_images_;    // records the driver may still name
  std::deque<FontRequest> requests_;                            // every font request made
  RgbValue* color_list_ = nullptr;

  bool opened_ = false;
  bool closed_ = false;
  size_t log_seen_ = 0, messages_seen_ = 0, trace_seen_ = 0;
};

// --------------------------------------------------------------- the run

int Player::run() {
  for (const std::string& file : options_.registries) {
    std::string error;
    if (!load_registry_file(host_, file, &error)) {
      std::fprintf(err_, "svgplay: %s\n", error.c_str());
      return kExitScriptError;
    }
  }
  for (const auto& [number, value] : options_.options) apply_option(host_, number, value);
  if (!options_.encoding.empty()) {
    const int32_t encoding = encoding_by_name(options_.encoding);
    if (encoding == 0) {
      std::fprintf(err_, "svgplay: the host knows no text encoding '%s'\n", options_.encoding.c_str());
      return kExitScriptError;
    }
    host_.set_session_encoding(encoding);
  }
  const std::string printer = printer_name(host_, options_.printer);
  print_options(host_).printer = printer;
  const std::string output =
      options_.output.empty() ? default_output(host_, printer, script_.source) : options_.output;
  output_ = std::filesystem::absolute(output).lexically_normal().string();

  const std::string module = options_.module_path.empty() ? ModuleLoader::default_path() : options_.module_path;
  if (!loader_.load(host_, module)) {
    std::fprintf(err_, "svgplay: %s\n", loader_.error().c_str());
    return kExitDriverFailure;
  }
  task_ = std::make_unique<Task>(&host_, "SVGPLAY");
  device_ = std::make_unique<Device>(*task_, printer);
  handle_ = device_->handle();
  set_output_path(host_, *device_, output_);

  // The picture record the page entries read, with the options that let a
  // page's description through.
  ControlBlocks& blocks = host_.control_blocks();
  int32_t slot = 0;
  ControlBlockAnchor* owner = nullptr;
  if (blocks.find(blocks.default_anchor(), kTokenGcbGsublib, &slot, &owner) == kOk)
    gsublib_ = static_cast<GsublibRecord*>(blocks.record(owner != nullptr ? owner : blocks.default_anchor(), slot));
  else
    gsublib_ = blocks.install_gsublib(kTokenGcbGsublib);
  picture_ = &host_.state<PictureTexts>();
  picture_->options.page_flags = kCopyPageDescription;
  if (gsublib_ != nullptr) gsublib_->options = &picture_->options;
  // The script's link areas reach the driver as the picture's data set.
  if (gsublib_ != nullptr) attach_link_area_data_set(host_, gsublib_->picture);

  bool failed_any = false;
  for (const Call& call : script_.calls) {
    flush_host_lines();
    Answer answer;
    try {
      answer = perform(call);
    } catch (const TaskExit& exit) {
      flush_host_lines();
      std::fprintf(err_, "%s: %s: the driver ended the task with status %s: %s\n", where(call).c_str(),
                   call.spec->name, hex(exit.status).c_str(), status_text(exit.status).c_str());
      return kExitDriverFailure;
    } catch (const ReplayError& error) {
      flush_host_lines();
      std::fprintf(err_, "%s:%d:%d: %s\n", script_.source.c_str(), call.line, error.column, error.message.c_str());
      return kExitScriptError;
    } catch (const std::exception& error) {
      flush_host_lines();
      std::fprintf(err_, "%s: %s: the host stopped the replay: %s\n", where(call).c_str(), call.spec->name,
                   error.what());
      return kExitDriverFailure;
    }
    flush_host_lines();
    const bool failure = answer.has_status && failed(answer.status);
    if (options_.trace && !failure) {
      std::fprintf(err_, "%s: %s -> %s\n", where(call).c_str(), call.spec->name,
                   answer.has_status ? hex(answer.status).c_str() : "done");
    }
    if (failure) {
      std::fprintf(err_, "%s: %s answered %s: %s\n", where(call).c_str(), call.spec->name, hex(answer.status).c_str(),
                   status_text(answer.status).c_str());
      failed_any = true;
      if (!options_.keep_going) return kExitDriverFailure;
    }
    if (call.spec->id == CallId::Open && answer.has_status && answer.status == kOk) opened_ = true;
    if (call.spec->id == CallId::Close && answer.has_status && answer.status == kOk) closed_ = true;
  }
  flush_host_lines();
  if (failed_any) return kExitDriverFailure;
  struct stat info{};
  if (closed_ && ::stat(output_.c_str(), &info) == 0) {
    std::fprintf(out_, "svgplay: wrote %s (%lld bytes)\n", output_.c_str(), static_cast<long long>(info.st_size));
  } else if (opened_ && !closed_) {
    std::fprintf(err_, "svgplay: warning: the script opened a document and did not close it\n");
  }
  return kExitOk;
}

void Player::flush_host_lines() {
  for (; log_seen_ < host_.log().size(); ++log_seen_) std::fprintf(err_, "host: %s\n", host_.log()[log_seen_].c_str());
  for (; messages_seen_ < host_.messages().size(); ++messages_seen_)
    std::fprintf(err_, "%s\n", host_.messages()[messages_seen_].text.c_str());
  for (; trace_seen_ < host_.trace().size(); ++trace_seen_)
    if (options_.trace) std::fprintf(err_, "trace: %s\n", host_.trace()[trace_seen_].c_str());
}

// ------------------------------------------------------------ the calls

Answer Player::perform(const Call& c) {
  DeviceHandle* h = handle_;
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
      item.handle = color_handle(c.arg("color"));
      if (!c.arg("color").is_number) colors_.erase(c.arg("color").text);
      return answered(dev().yugdrcl(h, &item, 1));
    }
    case CallId::ListColors: return list_colors(c);
    case CallId::FreeColorList: {
      RgbValue* list = color_list_;
      color_list_ = nullptr;
      return answered(dev().yugdfrg(h, list));
    }

    // ---- fonts
    case CallId::Font: return font(c);
    case CallId::UseFont: return answered(dev().yugfont(h, font_of(c.arg("font"))));
    case CallId::ReleaseFont: {
      SvgFontRecord* record = font_of(c.arg("font"));
      fonts_.erase(c.arg("font").text);
      return answered(dev().yugdfrf(h, record));
    }
    case CallId::FontInfo: return font_info(c);
    case CallId::FontAttributes: return font_attributes(c);
    case CallId::CharMetrics:
    case CallId::TextExtent:
    case CallId::TextBox: return measure(c);
    case CallId::FontTable: return font_table(c);
    case CallId::FreeFontTable: {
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
      return answered(dev().yugarc(h, n("x"), n("y"), n("rx"), n("ry"), n("start"), n("end"), n("code")));
    case CallId::Pie: return answered(dev().yugpie(h, n("x"), n("y"), n("rx"), n("ry"), n("start"), n("end")));
    case CallId::Text: {
      const std::string& text = c.arg("text").text;
      return answered(dev().yugtext(h, n("x"), n("y"), reinterpret_cast<const uint8_t*>(text.c_str()),
                                    static_cast<int32_t>(text.size())));
    }

    // ---- aggregates
    case CallId::Aggregate: {
      AggregateObject* object = new_aggregate(c.arg("name").text, c.arg("kind").number);
      return answered(dev().yugudbag(h, object, n("capacity"), n("kind")));
    }
    case CallId::MakeAggregate: return make_aggregate(c, false);
    case CallId::RewriteAggregate: return make_aggregate(c, true);
    case CallId::JoinAggregates: {
      AggregateObject* first = aggregate_of(c.arg("first"));
      AggregateObject* second = aggregate_of(c.arg("second"));
      const int64_t kind = aggregates_.at(c.arg("first").text).kind;
      AggregateObject* result = new_aggregate(c.arg("name").text, kind);
      return answered(dev().yugudjag(h, result, first, second));
    }
    case CallId::DrawAggregate:
      return answered(dev().yugdagg(h, n("x"), n("y"), aggregate_of(c.arg("aggregate")), n("code")));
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
      return answered(dev().yugsime(&image_of(c.arg("image")).record, n("height"), n("width"), n("third")));
    case CallId::ReleaseImage: return answered(dev().yuguime(&image_of(c.arg("image")).record));

    // ---- hot spots
    case CallId::Link:
    case CallId::Tooltip: return area(c);
  }
  throw std::logic_error("svgplay: a call without a handler");
}

Answer Player::open(const Call& c) {
  DeviceHandle* h = handle_;
  const int32_t flags = static_cast<int32_t>(c.arg("flags").number) | (c.arg("query").number != 0 ? 1 : 0);
  const int32_t status = dev().yuggpre(&h, nullptr, nullptr, static_cast<int32_t>(c.arg("width").number),
                                       static_cast<int32_t>(c.arg("height").number), flags, task_->env());
  if (h != nullptr) handle_ = h;
  return answered(status);
}

// Describes the page about to begin in the picture record, then begins it.
Answer Player::page(const Call& c) {
  PictureRecord* picture = gsublib_ != nullptr ? gsublib_->picture : nullptr;
  if (picture != nullptr) {
    const Value& name = c.arg("name");
    picture->name = nullptr;
    if (name.given) {
      PictureNameRecord& record = picture_->name;
      record = PictureNameRecord{};
      record.has_name = 1;
      record.length = static_cast<int16_t>(name.text.size());
      std::memcpy(record.text, name.text.data(), name.text.size());
      picture->name = &record;
    }
    const Value& description = c.arg("description");
    picture->description = nullptr;
    if (description.given) {
      PictureDescriptionRecord& record = picture_->description;
      record = PictureDescriptionRecord{};
      record.length = static_cast<int16_t>(description.text.size());
      std::memcpy(record.text, description.text.data(), description.text.size());
      picture->description = &record;
    }
  }
  dev().yugeras(handle_);
  return kNoStatus;
}

Answer Player::device_info(const Call& c) {
  const DeviceInformation* info = dev().yuginfo(handle_);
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
  item.handle = -1;
  const Value& value = c.arg("value");
  item.red = value.rgb[0];
  item.green = value.rgb[1];
  item.blue = value.rgb[2];
  item.list = c.arg("private").number != 0 ? kColorPrivate : kColorShared;
  const int32_t status = dev().yugdlcl(handle_, &item, 1);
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
  if (status == kOk && item.changed == kColorUnknownHandle)
    print(c, "the colour list holds no handle " + std::to_string(item.handle));
  return answered(status);
}

Answer Player::query_color(const Call& c) {
  uint16_t rgb[3] = {0, 0, 0};
  const int32_t status = dev().yugdqcl(handle_, color_handle(c.arg("color")), rgb);
  if (status == kOk) {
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
  if (list != nullptr) color_list_ = list;
  return answered(status);
}

// ---- fonts

Answer Player::font(const Call& c) {
  requests_.emplace_back();
  FontRequest& request = requests_.back();
  FontDescriptor& d = request.descriptor;
  d = default_font_request();
  request.typeface = c.arg("typeface").text;
  request.face = c.arg("face").text;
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
  if (c.arg("dots").number != 0) d.attributes |= kFontSizeInDots;
  SvgFontRecord* record = nullptr;
  const int32_t status = dev().yugdgtf(handle_, &record, &d);
  fonts_[c.arg("name").text] = record;
  return answered(status);
}

Answer Player::font_info(const Call& c) {
  FontQueryInfo info{};
  const int32_t status = dev().yugdqft(handle_, font_of(c.arg("font")), &info);
  if (status == kOk) {
    FontDescriptor d{};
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
  std::vector<std::vector<char>> texts(codes.size(), std::vector<char>(kRoom, 0));
  for (size_t i = 0; i < codes.size(); ++i) {
    items[i].code = static_cast<int16_t>(codes[i]);
    items[i].value.integer = kRoom;
    items[i].text = texts[i].data();
  }
  const int32_t status =
      dev().yugqfat(handle_, font_of(c.arg("font")), items.data(), static_cast<int32_t>(items.size()));
  if (status != kOk) return answered(status);
  for (size_t i = 0; i < items.size(); ++i) {
    const FontAttributeItem& item = items[i];
    std::string answer;
    if (item.status != kOk) {
      answer = "status " + hex(item.status);
    } else if (item.value_type == kFontValueText) {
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
  SvgFontRecord* record = font_of(c.arg("font"));
  char text[256];
  int32_t status = kOk;
  if (c.spec->id == CallId::CharMetrics) {
    const std::string& ch = c.arg("char").text;
    CharMetrics m{};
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
    int32_t rows = table->name_count;
    for (int32_t count : {table->charset_count, table->weight_count, table->width_count, table->style_count,
                          table->spare_count, table->family_count})
      if (count < rows) rows = count;
    print(c, std::to_string(rows < 0 ? 0 : rows) + " fonts");
    for (int32_t r = 0; r < rows; ++r) {
      if (table->names == nullptr || table->families == nullptr || table->styles == nullptr ||
          table->weights == nullptr || table->widths == nullptr || table->charset_ids == nullptr)
        break;
      std::fprintf(out_, "  %s: family %d style %d weight %d width %d charset %d\n",
                   table->names[r] != nullptr ? table->names[r] : "", table->families[r], table->styles[r],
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
  for (size_t i = 0; i < values.size(); ++i) elements[i] = static_cast<int16_t>(values[i]);
  if (rewrite) {
    const NamedAggregate& named = aggregates_.at(c.arg("aggregate").text);
    const auto count = static_cast<int32_t>(values.size() / static_cast<size_t>(aggregate_fields(named.kind)));
    return answered(dev().yugudwag(handle_, named.object, elements.data(), count,
                                   static_cast<int32_t>(c.arg("code").number), 0));
  }
  const int64_t kind = c.arg("kind").number;
  const auto count = static_cast<int32_t>(values.size() / static_cast<size_t>(aggregate_fields(kind)));
  AggregateObject* object = new_aggregate(c.arg("name").text, kind);
  return answered(dev().yugudmag(handle_, object, count, static_cast<int32_t>(kind), elements.data()));
}

Answer Player::aggregate_box(const Call& c) {
  const void* box = agg().yugugbox(aggregate_of(c.arg("aggregate")));
  if (box == nullptr) {
    print(c, c.arg("aggregate").text + " has no box");
    return kNoStatus;
  }
  int16_t bounds[4];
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
    PngPixels png;
    std::string error;
    if (!read_png(file.text, &png, &error)) throw ReplayError{file.column, error};
    width = png.width;
    height = png.height;
    bytes = png.channels;
    image->pixels = std::move(png.pixels);
    r.kind = kImageDirect;
  } else {
    const Value& pixels = c.arg("pixels");
    width = static_cast<int>(c.arg("width").number);
    height = static_cast<int>(pixels.list.size() / static_cast<size_t>(width));
    bytes = pixels.pixel_bytes;
    for (int64_t p : pixels.list)
      for (int k = bytes - 1; k >= 0; --k) image->pixels.push_back(static_cast<uint8_t>(p >> (8 * k)));
    const Value& palette = c.arg("palette");
    r.kind = palette.given ? kImageColorHandles : kImageDirect;
    for (const std::string& name : palette.names) image->handles.push_back(colors_.count(name) ? colors_[name] : -1);
  }
  r.width = static_cast<int16_t>(width);
  r.height = static_cast<int16_t>(height);
  r.row_length = static_cast<int16_t>(width * bytes);
  r.bits_per_pixel = static_cast<uint8_t>(bytes * 8);
  r.pixel_flag = bytes == 4 ? 1 : 0;
  r.data_size = static_cast<int64_t>(image->pixels.size());
  r.pixels = image->pixels.data();
  r.palette_count = static_cast<int64_t>(image->handles.size());
  r.color_handles = image->handles.empty() ? nullptr : image->handles.data();
  auto& slot = images_[c.arg("name").text];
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
  for (size_t i = 0; i + 1 < coordinates.size(); i += 2)
    points.push_back(LinkAreaPoint{static_cast<double>(coordinates[i]), static_cast<double>(coordinates[i + 1])});
  std::string shape = c.arg("shape").text;
  if (!c.arg("shape").given) shape = points.size() == 2 ? "RECT" : "POLY";
  if (c.arg("list").number != 0) {
    // An area of the picture's output data area: no bound on its text or
    // points here (the driver keeps to its own).
    if (shape.empty() || shape.size() > kLinkShapeRoom) throw ReplayError{c.column, "a link area's shape has 1 to 4 characters"};
    for (char& ch : shape) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (!area_list_ && !install_output_data_area(host_, gsublib_, OutputDataStage::kExtraOnly))
      throw ReplayError{c.column, "the host has no picture options to hold an output data area"};
    area_list_ = true;
    add_output_data_area(host_, text, static_cast<int32_t>(text.size()), shape, points,
                         static_cast<int32_t>(points.size()));
    return kNoStatus;
  }
  LinkArea record;
  std::string error;
  if (!make_link_area(c.arg("page").text, shape, text, points, &record, &error)) throw ReplayError{c.column, error};
  add_link_area(host_, record);
  return kNoStatus;
}

// The text of a registry value, or empty.
std::string registry_text(Host& host, const std::string& path, const std::string& name) {
  const Registry::Value* value = registry(host).value(path, name);
  if (value == nullptr || value->type != kRegistryText) return "";
  return value->bytes;
}

}  // namespace

// ------------------------------------------------------------- interface

int play(Host& host, const Script& script, const PlayOptions& options, std::FILE* out, std::FILE* err) {
  Player player(host, script, options, out, err);
  const int status = player.run();
  std::fflush(out);
  std::fflush(err);
  return status;
}

std::string printer_name(Host& host, const std::string& printer) {
  if (!printer.empty()) return printer;
  const std::string from_registry = registry_text(host, "CORE\\PRINTING", "DEFAULT PRINTER");
  return from_registry.empty() ? "SVG" : from_registry;
}

std::string default_output(Host& host, const std::string& printer, const std::string& script_path) {
  const std::string configured =
      registry_text(host, "CORE\\PRINTING\\PRINTERS\\" + printer + "\\PRINTER SETUP\\OUTPUT", "File");
  if (!configured.empty()) return configured;
  if (script_path == "-" || script_path == "<stdin>" || script_path.empty()) return "svgplay.svg";
  // The extension: from the last dot of the file's name, unless the name
  // begins with it.
  const size_t slash = script_path.find_last_of('/');
  const size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = script_path.find_last_of('.');
  std::string stem = script_path;
  if (dot != std::string::npos && dot > name_start) stem = script_path.substr(0, dot);
  std::string output = stem + ".svg";
  if (output == script_path) output += ".svg";
  return output;
}

std::string status_text(int32_t status) {
  struct Row {
    int32_t status;
    const char* text;
  };
  static const Row kRows[] = {
      {kNotProvided, "not provided (the entry or host routine is not built yet)"},
      {code(0x80000000), "no document is open on the device"},
      {kOutOfMemory, "out of memory"},
      {kFontEngine, "the font engine failed"},
      {kImageWriter, "the image writer cannot be had"},
      {kRecordTooSmall, "the output record is too small"},
      {kBadTranslateKind, "no such translate table kind"},
      {kAggregateRequest, "the aggregate cannot take this request"},
      {kUnknownColor, "the colour list holds no such handle"},
      {kMethodNotFound, "the object has no such method"},
      {kTokenNotFound, "no such named token"},
      {kRegistryBufferTooSmall, "the room for a registry value is too small"},
      {kRegistryNotFound, "no such registry key or value"},
      {kFileOpen, "a file could not be opened"},
      {kFileIo, "a file could not be written or read"},
      {kOptionNotSet, "the host option is not set"},
      {kCommandFailed, "a command could not be run"},
      {kFontAttributeRequest, "no such font attribute, or too little room"},
      {kPixelBlockTransfer, "pixel block transfers are not carried out"},
  };
  for (const Row& row : kRows)
    if (row.status == status) return row.text;
  return failed(status) ? "a failure status of the host" : "a note";
}

void apply_option(Host& host, int32_t option, const std::string& value) {
  char* end = nullptr;
  errno = 0;
  const bool hex_number = value.size() > 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X');
  const long long number = std::strtoll(value.c_str(), &end, hex_number ? 16 : 10);
  const bool is_number = !value.empty() && end != nullptr && *end == '\0' && errno == 0 &&
                         (std::isdigit(static_cast<unsigned char>(value[0])) || value[0] == '-' || value[0] == '+');
  if (is_number) set_number_option(host, option, number);
  set_text_option(host, option, value);
}

}  // namespace svgplay
