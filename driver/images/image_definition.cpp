// Begin-image, the image size request and release-image.
//
// Begin-image, step by step: the pending element is finished; the output's
// file information is asked for; the next image number is taken and its id
// text attached to the image record (an earlier id text of the record is
// freed), with the device recorded beside it; an output that is no file
// (flags word bit 2) ends the call there, as does a failed request. Then the
// image file's name and path are composed beside the output and a file
// reference assigned to the path; the image writer is loaded and an
// instance made; the pixels are made ready; the writer takes the image,
// scales it when a size was requested and writes the PNG file; the
// `image` definition is written; the file is registered with the picture's
// delivery object as "image/png"; the reference is released.
//
// Every exit after the reference was assigned releases it, and every exit
// after the module was loaded releases the instance and deletes the
// module; the temporary pixel buffer and a palette the driver built are
// freed before the call returns, and the image record is then left without
// a pointer to the driver's memory other than its id text. A failure
// leaves no markup behind: the definition is written only once the file is,
// and the record is marked begun only then (a draw of it places nothing).
// Begin-image passes the guard of the drawing entries: a document opened
// for queries only (no output) answers kNoDocument and writes no file, and
// a definition written after an ended page opens the next page.
#include <cstring>

#include "binding/graphics_blocks.h"
#include "binding/driver_status.h"
#include "binding/entries.h"
#include "binding/host_calls.h"
#include "binding/method_dispatch.h"
#include "binding/pool_memory.h"
#include "binding/text_helpers.h"
#include "writer/entry_guard.h"
#include "writer/pending_element.h"
#include "host/files.h"
#include "host/pictures.h"
#include "images/image_entries.h"
#include "writer/text_sink.h"
#include "writer/uri_text.h"
#include "writer/xml_text.h"

namespace zolpdsvg {

using namespace zolhost;

namespace {

constexpr char kDiskEngine[9] = "DISK    ";
constexpr char kPngOptions[] = "format=PNG";
constexpr char kPngContentType[] = "image/png";
// The image writer's load arguments.
constexpr int32_t kWriterModuleSize = 16384;

// Message 308 of the driver's component: a document written had image
// files (the output's name, its folder).
constexpr int32_t kImageFilesWritten = 308;

// What one begin-image call holds until it returns.
struct BeginImage {
  SvgWriter* W;
  DeviceRecord* device;
  ImageRecord* image;
  PoolObject* pool;
  char reference[8];
  bool assigned = false;
  void* module = nullptr;
  ImageWriter* writer = nullptr;
  uint8_t* temporary = nullptr;
  ImagePaletteEntry* palette = nullptr;
};

// The common exit: everything the call still holds is given back.
int32_t leave(BeginImage& b, int32_t status) {
  if (b.temporary != nullptr) free_block(b.pool, b.temporary);
  if (b.palette != nullptr) {
    // The palette was the driver's: the record goes back to its colour
    // handles, so that it never points to a freed block.
    b.image->palette = nullptr;
    b.image->kind = kImageColorHandles;
    free_block(b.pool, b.palette);
  }
  if (b.writer != nullptr) b.writer->release(b.writer);
  if (b.module != nullptr) widelet(b.module, 0);
  if (b.assigned) yxrdasg(b.reference, b.device->env);
  b.W->nothing_drawn = 0;
  return status;
}

// Runs an operation of the image writer.
int32_t operate(BeginImage& b, int32_t number, void* first, void* second = nullptr) {
  void* arguments[2] = {first, second};
  return b.writer->operation(b.writer, number, second != nullptr ? 2 : 1, arguments);
}

// Loads the image writer and makes an initialised instance (the host's
// memory failing is said as itself).
int32_t open_writer(BeginImage& b) {
  void* module = nullptr;
  const int32_t loaded = wiloadv(&module, kImageWriterModule, kWriterModuleSize, 1, 0, 1);
  if (loaded != 0 || module == nullptr) return loaded == kOutOfMemory ? kOutOfMemory : kImageWriter;
  b.module = module;
  void* routine = nullptr;
  const int32_t found = viidb2g(module, &routine);
  if (found != 0 || routine == nullptr) return found == kOutOfMemory ? kOutOfMemory : kImageWriter;
  ImageWriter* writer = reinterpret_cast<ImageWriterInterface>(routine)(0, 0);
  if (writer == nullptr) return kImageWriter;
  writer->module = module;
  b.writer = writer;
  return kOk;
}

// The definition: a definitions block holding the `image` element.
void write_definition(SvgWriter* W, const char* id, int32_t id_length, int32_t width, int32_t height,
                      const char* file_name, int32_t file_name_length) {
  svg_begin(W, "<defs>\r\n");
  svg_append(W, "<image id=\"");
  svg_sink(W, id, id_length);
  svg_append(W, {"\" ", "width=\""});
  svg_coordinate(W, width);
  svg_append(W, {"\" ", "height=\""});
  svg_coordinate(W, height);
  svg_append(W, {"\" ", "xlink:href=\""});
  svg_reset_column(W);
  svg_uri_text(W, file_name, file_name_length);
  svg_continue(W, "\">\r\n");
  svg_append(W, {"</image>\r\n", "</defs>\r\n"});
}

// Registers the written file with the picture's delivery object, when the
// picture has one; the answer is not looked at.
void register_file(const DeviceRecord* device, const char* path, int32_t length) {
  GsublibRecord* gsublib = document_gsublib(device);
  PictureRecord* picture = gsublib != nullptr ? gsublib->picture : nullptr;
  if (picture == nullptr || picture->delivery_object == nullptr) return;
  DeliveryAttribute list[3] = {};
  list[0].code = kDeliveryKind;
  list[0].type = kDeliveryNumber;
  list[0].value = 1;
  list[1].code = kDeliveryPath;
  list[1].type = kDeliveryText;
  list[1].value = length & 0xFFFF;
  list[1].text = path;
  list[2].code = kDeliveryContentType;
  list[2].type = kDeliveryText;
  list[2].value = static_cast<int32_t>(sizeof kPngContentType - 1);
  list[2].text = kPngContentType;
  wobmth(picture->delivery_object, nullptr, kDeliverFileMethod, 3, reinterpret_cast<intptr_t>(list));
}

// Begin-image on the open document, past the entry guard.
int32_t begin_image(DeviceHandle* h, SvgWriter* W, ImageRecord* image) {
  DeviceRecord* device = h->device_record;
  if (image == nullptr) return kImageRequest;
  close_pending(W, PendingForm::kUngated);

  BeginImage b{W, device, image, env_pool(device->env), {}};
  FileInformation output{};
  const int32_t output_status = yxrinfo(nullptr, device->output_file, device->env, 1023, 0, &output);

  // The image's number and id text.
  if (W->counters.image == INT32_MAX) return kImageNumbersUsedUp;
  const int32_t number = ++W->counters.image;
  char id[kImageIdRoom];
  const int32_t id_length = image_id_text(number, id);
  auto* id_text = static_cast<char*>(vmalcp_handler(b.pool, id_length + 1, kAllocZeroed));
  if (id_text == nullptr) return kOutOfMemory;
  std::memcpy(id_text, id, static_cast<size_t>(id_length));
  DeviceRecord* earlier = image->device != nullptr ? image->device->device_record : nullptr;
  if (image->id_text != nullptr && earlier != nullptr && earlier->env != nullptr)
    free_block(env_pool(earlier->env), image->id_text);
  image->id_text = id_text;
  image->device = h;
  // The new id text names no definition until this begin succeeds: an
  // image whose begin fails is not drawn.
  image->state = 0;

  if (output_status != 0 || (output.flags & 2) != 0) {
    if (output_status == 0) image->state = kImageBegun;
    // No definition is written for an output that is no file: nothing
    // may refer to one (draw-image writes no <use> in this document).
    if (output_status == 0) W->images_undefined = 1;
    W->nothing_drawn = 0;
    return output_status;
  }

  // The image file's name and path, beside the output.
  char output_name[256];
  char directory[1024];
  int32_t output_name_length = static_cast<int32_t>(sizeof output_name);
  int32_t directory_length = static_cast<int32_t>(sizeof directory);
  int32_t status = yxname2(output_name, &output_name_length, output.name, output.name_length, directory,
                           &directory_length);
  if (status != 0) return leave(b, status);
  if (output_name_length <= 0 || output_name_length > 256 || directory_length < 0 || directory_length > 1024)
    return leave(b, kImageSize);
  char file_name[kImageFileNameRoom];
  int32_t base_length = 0;
  const int32_t file_name_length =
      image_file_name(output_name, output_name_length, number, file_name, &base_length);
  if (file_name_length < 0) return leave(b, kImageSize);
  char path[1025];
  int32_t path_length = 1024;
  status = yxname(path, &path_length, file_name, file_name_length, output.naming, directory, directory_length);
  if (status != 0) return leave(b, status);
  if (path_length <= 0 || path_length > 1024) return leave(b, kImageSize);
  path[path_length] = '\0';
  std::memset(b.reference, ' ', sizeof b.reference);
  status = yxrasgn(b.reference, device->env, kDiskEngine, path, path_length, 0);
  if (status != 0) return leave(b, status);
  b.assigned = true;

  // The image writer takes the image, scales it and writes the file.
  status = open_writer(b);
  if (status != 0) return leave(b, status);
  status = prepare_image_pixels(W, b.pool, image, &b.temporary, &b.palette);
  if (status != 0) return leave(b, status);
  b.writer->options |= kImageWriterReplace;
  status = b.writer->init(b.writer, b.writer->context);
  if (status == 0) status = operate(b, kImageTake, image);
  if (status != 0) return leave(b, status);
  int32_t width = 0;
  int32_t height = 0;
  image_written_size(image, &width, &height);
  if (width <= 0 || height <= 0) return leave(b, kImageSize);
  if (image->requested_width > 0 || image->requested_height > 0) {
    double scale_width = width;
    double scale_height = height;
    status = operate(b, kImageScale, &scale_width, &scale_height);
    if (status != 0) return leave(b, status);
  }
  FileInformation file{};
  status = yxrinfo(nullptr, b.reference, device->env, 1023, 0, &file);
  if (status != 0) return leave(b, status);
  if (file.name == nullptr || file.name_length <= 0 || file.name_length > 1024) return leave(b, kImageSize);
  char physical[1025];
  std::memcpy(physical, file.name, static_cast<size_t>(file.name_length));
  physical[file.name_length] = '\0';
  status = operate(b, kImageWriteFile, physical, const_cast<char*>(kPngOptions));
  if (status != 0) return leave(b, status);

  W->images_written = 1;
  // The definition belongs to the page being drawn: after an ended page,
  // the next one.
  resume_page(W);
  write_definition(W, id_text, id_length, width, height, file_name, file_name_length);
  register_file(device, path, path_length);
  b.assigned = false;
  status = yxrdasg(b.reference, device->env);
  if (status == 0) image->state = kImageBegun;
  return leave(b, status);
}

}  // namespace

int32_t yugbime(DeviceHandle* h, ImageRecord* image) {
  return enter_output(h, [&](SvgDCB* dcb) { return begin_image(h, &dcb->writer, image); });
}

int32_t yugsime(ImageRecord* image, int32_t height, int32_t width, int32_t third) {
  if (image == nullptr) return kImageRequest;
  image->requested_height = height;
  image->requested_width = width;
  image->requested_third = third;
  return kOk;
}

// The id text goes back to the pool of the device that begin-image
// recorded with it; an id text without a device is not the driver's and is
// only forgotten. After the document has ended (no driver control block)
// there is no status to look at and the text is still freed.
int32_t yuguime(ImageRecord* image) {
  if (image == nullptr) return kImageRequest;
  DeviceRecord* device = image->device != nullptr ? image->device->device_record : nullptr;
  const int32_t status = enter(device, [](SvgDCB*) { return kOk; });
  if (status != kOk && status != kNoDocument) return status;
  if (image->id_text != nullptr && device != nullptr && device->env != nullptr)
    free_block(env_pool(device->env), image->id_text);
  image->id_text = nullptr;
  return kOk;
}

ImageFilesNote image_files_note(DeviceRecord* device) {
  ImageFilesNote note{};
  FileInformation output{};
  if (yxrinfo(nullptr, device->output_file, device->env, 1023, 0, &output) != 0 || (output.flags & 2) != 0)
    return note;
  int32_t name_length = static_cast<int32_t>(sizeof note.name);
  note.directory_length = static_cast<int32_t>(sizeof note.directory);
  if (yxname2(note.name, &name_length, output.name, output.name_length, note.directory, &note.directory_length) != 0)
    return note;
  if (name_length <= 0 || name_length > 256 || note.directory_length < 0 || note.directory_length > 1024) return note;
  char file_name[kImageFileNameRoom];
  note.ready = image_file_name(note.name, name_length, 1, file_name, &note.base_length) >= 0;
  return note;
}

void issue_image_files_note(const ImageFilesNote& note) {
  if (note.ready)
    ypmlog(kMessageComponent, kImageFilesWritten, note.base_length, note.name, note.directory_length, note.directory);
}

}  // namespace zolpdsvg
