// The substitute host's image writer: the host module "ZOLZIMG ", its
// instances and their operations (take an image record, scale it, write it
// as a PNG file with libpng). The module is built in: `wiloadv` knows this
// one name and loads nothing from disk.
#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/images.h"
#include "host_files.h"
#include "host_images.h"
#include "routine_guard.h"
#include "routine_guard.h"
#include "zolhost.h"

namespace zolhost {

namespace {

// The largest image the writer scales to (host_images.h).
constexpr int kLargestSide = kImageWriterLargestSide;
constexpr int64_t kLargestArea = kImageWriterLargestArea;

// The pixels an instance holds: `channels` bytes a pixel, rows without gaps.
// One channel means palette indices (`palette` holds red, green, blue per
// entry); three red, green, blue; four red, green, blue, alpha.
struct Picture {
  int width = 0;
  int height = 0;
  int channels = 0;
  // Holds width * height * channels bytes. take_image and resample keep this size in step with the
  // three numbers above, and libpng is later given the buffer on the strength of them.
  std::vector<uint8_t> pixels;
  // Empty unless channels is 1. An entry's colour starts at three times its index, so index 2 is
  // found at bytes 6 to 8.
  std::vector<uint8_t> palette;
};

// The writer is embedded, and its address is both what the module holds and the key in
// ImageWriters::instances. An Instance must therefore stay where it was allocated; moving or
// copying it would break the lookup.
struct Instance {
  ImageWriter writer{};
  bool initialised = false;
  bool has_image = false;
  Picture picture;
  // The output reference of the device the image was begun on: its files
  // are delivered with that output's document.
  bool has_output = false;
  // A byte copy taken from the device record by take_image, meaningful only while has_output is
  // true.
  char output[8] = {};
};

// The state kept per host. It owns the modules and instances through raw pointers: widelet and
// instance_release free them one by one, and the destructor frees what is left.
struct ImageWriters {
  std::set<const void*> modules;
  std::map<const ImageWriter*, Instance*> instances;
  // Step name to the calls left until the failure; a missing entry counts the same as 0.
  std::map<std::string, int64_t> failures;
  std::vector<ImageWriterCall> calls;
  int64_t next_module = 1;

  ~ImageWriters() {
    for (auto& [writer, instance] : instances) delete instance;
    for (const void* m : modules) delete static_cast<const int64_t*>(m);
  }

  // Counts one call of the step and tells whether this is the one to fail. With 3 set, two calls
  // return false and leave 2 and then 1, the third returns true and leaves 0, and later calls pass
  // until a new count is set.
  bool take_failure(const char* step) {
    auto it = failures.find(step);
    if (it == failures.end() || it->second <= 0) return false;
    return --it->second == 0;
  }
};

ImageWriters& writers(Host& host) { return host.state<ImageWriters>(); }
ImageWriters& current_writers() { return writers(Host::current()); }

// The instance behind a writer this host made and has not released.
Instance* instance_of(const ImageWriter* writer) {
  // The pointer is looked up by address and not dereferenced, so null or a writer this host does
  // not know simply gives null.
  auto& instances = current_writers().instances;
  auto it = instances.find(writer);
  return it != instances.end() ? it->second : nullptr;
}

// ------------------------------------------------------------ take

int32_t take_image(Instance* instance, const ImageRecord* image) {
  // Checks the record and copies its pixels into the instance, so later operations work on the
  // copy. The new picture is built apart and moved in at the end; a refused record leaves the
  // earlier picture in place.
  if (image == nullptr) return kImageRequest;
  int bytes = 0;     // bytes a pixel in the record
  int channels = 0;  // bytes a pixel kept
  if (image->kind == kImageDirect && image->bits_per_pixel == 24) {
    bytes = channels = 3;
  } else if (image->kind == kImageDirect && image->bits_per_pixel == 32) {
    bytes = 4;
    // With any other flag the fourth byte is dropped: the copy loop takes 3 bytes a pixel but
    // still steps 4 through the record.
    channels = image->pixel_flag == 1 ? 4 : 3;
  } else if (image->kind == kImagePalette && image->bits_per_pixel == 8) {
    bytes = channels = 1;
  } else {
    return kImageUnsupported;
  }
  const int64_t width = image->width;
  const int64_t height = image->height;
  const int64_t row = image->row_length;
  // A row may be longer than its pixels, the rest being padding: 5 pixels of 3 bytes need 15, and
  // a row length of 16 is accepted.
  if (width <= 0 || height <= 0 || row < width * bytes) return kImageSize;
  // The last row need not carry its padding. For two rows of that 5-pixel image with row length
  // 16, 16 + 15 = 31 bytes are enough.
  if (image->pixels == nullptr || image->data_size < (height - 1) * row + width * bytes) return kImageSize;
  Picture picture;
  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);
  picture.channels = channels;
  if (channels == 1) {
    if (image->palette_count < 1 || image->palette_count > 256) return kImageSize;
    if (image->palette == nullptr) return kImageRequest;
    for (int64_t i = 0; i < image->palette_count; ++i) {
      const ImagePaletteEntry& e = image->palette[i];
      // Drops the low 8 bits of the component, so 0x8000 becomes 0x80.
      picture.palette.push_back(static_cast<uint8_t>(e.red >> 8));
      picture.palette.push_back(static_cast<uint8_t>(e.green >> 8));
      picture.palette.push_back(static_cast<uint8_t>(e.blue >> 8));
    }
  }
  picture.pixels.resize(static_cast<size_t>(width * height * channels));
  uint8_t* out = picture.pixels.data();
  for (int64_t y = 0; y < height; ++y) {
    const uint8_t* in = image->pixels + y * row;
    for (int64_t x = 0; x < width; ++x, in += bytes, out += channels) {
      std::memcpy(out, in, static_cast<size_t>(channels));
      // An index must name an existing entry: with 4 entries, 3 passes and 4 is refused.
      // expand_palette looks colours up without a check of its own and relies on this one.
      if (channels == 1 && *in >= image->palette_count) return kImageSize;
    }
  }
  instance->picture = std::move(picture);
  instance->has_image = true;
  // An image with no device, or a device with no record, has no output to wait for; write_png then
  // puts its file in place at once.
  const DeviceRecord* device = image->device != nullptr ? image->device->device_record : nullptr;
  instance->has_output = device != nullptr;
  if (device != nullptr) std::memcpy(instance->output, device->output_file, sizeof instance->output);
  return kOk;
}

// ------------------------------------------------------------ scale

// The weights of one destination position along one axis: a tent as wide
// as the source span one destination pixel covers (at least one source
// pixel), so that shrinking averages the area and growing interpolates.
struct Tap {
  int source;
  float weight;
};

// Returns, for each destination position, the source positions to mix and their weights. Shrinking
// 4 to 2 gives scale and radius 2; position 0 has its centre at 0.5 and reaches sources -1 to 2
// with weights 0.25, 0.75, 0.75, 0.25, which become 0.125, 0.375, 0.375, 0.125.
std::vector<std::vector<Tap>> axis_taps(int source_size, int size) {
  std::vector<std::vector<Tap>> taps(static_cast<size_t>(size));
  const double scale = static_cast<double>(source_size) / size;
  const double radius = scale > 1.0 ? scale : 1.0;
  for (int i = 0; i < size; ++i) {
    // The halves line up pixel centres, not left edges. Growing 2 to 4, position 1 lies at 1.5 *
    // 0.5 - 0.5 = 0.25, so it takes three quarters of source 0 and one quarter of source 1.
    const double centre = (i + 0.5) * scale - 0.5;
    double total = 0;
    for (int j = static_cast<int>(std::ceil(centre - radius)); j <= static_cast<int>(std::floor(centre + radius)); ++j) {
      const double w = 1.0 - std::fabs(j - centre) / radius;
      if (w <= 0) continue;
      // Positions outside the image fall on the edge pixel, which may then appear twice in the
      // list; its weights simply add up.
      taps[i].push_back(Tap{std::clamp(j, 0, source_size - 1), static_cast<float>(w)});
      total += w;
    }
    // Makes the weights sum to 1, up to rounding, so an area of one colour keeps its value at
    // whatever scale.
    for (Tap& t : taps[i]) t.weight = static_cast<float>(t.weight / total);
  }
  return taps;
}

// Colour pixels of an indexed picture.
void expand_palette(Picture* p) {
  // Three bytes for each index; the caller must have a picture with one channel and a palette.
  std::vector<uint8_t> rgb(p->pixels.size() * 3);
  for (size_t i = 0; i < p->pixels.size(); ++i) std::memcpy(&rgb[i * 3], &p->palette[p->pixels[i] * 3u], 3);
  p->pixels = std::move(rgb);
  p->palette.clear();
  p->channels = 3;
}

// Resamples to width x height, with alpha weighting the colours.
void resample(Picture* p, int width, int height) {
  // Indices cannot be averaged: half of entry 2 and half of entry 4 would give entry 3, whose
  // colour has nothing to do with either.
  if (p->channels == 1) expand_palette(p);
  const int c = p->channels;
  const bool alpha = c == 4;
  // Source in floats, colours premultiplied by alpha.
  std::vector<float> source(p->pixels.size());
  for (size_t i = 0; i < p->pixels.size(); i += static_cast<size_t>(c)) {
    const float a = alpha ? p->pixels[i + 3] / 255.0f : 1.0f;
    // The alpha channel itself stays unscaled, 0 to 255; only the colours are multiplied. A fully
    // transparent pixel thus adds nothing to the colour of its neighbours.
    for (int k = 0; k < c; ++k) source[i + k] = p->pixels[i + k] * (alpha && k < 3 ? a : 1.0f);
  }
  // The two axes are independent, so each column's and row's weights are worked out once and used
  // for the whole picture.
  const auto across = axis_taps(p->width, width);
  const auto down = axis_taps(p->height, height);
  // Rows first, then columns.
  std::vector<float> rows(static_cast<size_t>(width) * p->height * c, 0.0f);
  // The intermediate picture has the new width but still the old height, which is what the source
  // positions in `down` refer to.
  for (int y = 0; y < p->height; ++y)
    for (int x = 0; x < width; ++x)
      for (const Tap& t : across[x])
        for (int k = 0; k < c; ++k)
          rows[(static_cast<size_t>(y) * width + x) * c + k] += t.weight * source[(static_cast<size_t>(y) * p->width + t.source) * c + k];
  std::vector<uint8_t> out(static_cast<size_t>(width) * height * c);
  std::vector<float> sum(static_cast<size_t>(c));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::fill(sum.begin(), sum.end(), 0.0f);
      for (const Tap& t : down[y])
        for (int k = 0; k < c; ++k) sum[k] += t.weight * rows[(static_cast<size_t>(t.source) * width + x) * c + k];
      uint8_t* o = &out[(static_cast<size_t>(y) * width + x) * c];
      const float a = alpha ? sum[3] : 255.0f;
      for (int k = 0; k < c; ++k) {
        float v = sum[k];
        // Undoes the multiplication by alpha. Opaque red mixed equally with a transparent pixel
        // sums to red 127.5 and alpha 127.5, and 127.5 * 255 / 127.5 gives full red again at half
        // alpha. A zero alpha has no colour to recover and would divide by zero, so it gives
        // black.
        if (alpha && k < 3) v = a > 0.0f ? v * 255.0f / a : 0.0f;
        o[k] = static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
      }
    }
  }
  p->pixels = std::move(out);
  p->width = width;
  p->height = height;
}

// A side asked for as a double: rounded, 1 to kLargestSide; else -1.
int side(const double* value) {
  // NaN must be caught here: it would pass both comparisons below and reach the conversion to int,
  // which is undefined for it.
  if (value == nullptr || !std::isfinite(*value)) return -1;
  // In the default rounding mode halves go to the even number: 2.5 becomes 2, and 0.5 becomes 0
  // and is refused.
  const double rounded = std::nearbyint(*value);
  if (rounded < 1 || rounded > kLargestSide) return -1;
  return static_cast<int>(rounded);
}

// Replaces the held picture, so a second scaling starts from the result of the first and not from
// the image taken.
int32_t scale_image(Instance* instance, const double* width_value, const double* height_value) {
  if (!instance->has_image) return kImageRequest;
  const int width = side(width_value);
  const int height = side(height_value);
  // Both limits apply: 8192 by 8192 is exactly the largest area and passes, while 8193 by 8192 is
  // refused although each side is within its limit.
  if (width < 0 || height < 0 || int64_t{width} * height > kLargestArea) return kImageSize;
  // An unchanged size leaves the pixels as they are, so a palette image stays one and is written
  // with its colour map; any other size turns it into red, green, blue.
  if (width != instance->picture.width || height != instance->picture.height) resample(&instance->picture, width, height);
  return kOk;
}

// ------------------------------------------------------------ write

bool names_png(const char* options) {
  // Looks for the text anywhere in the options, in either case. There may be no blanks around the
  // equals sign: "FORMAT=PNG" is found, "format = png" is not.
  if (options == nullptr) return false;
  std::string text(options);
  for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return text.find("format=png") != std::string::npos;
}

// Whether libpng's failure of `image` (its message) or the system's
// (`error`) was a want of memory.
bool for_want_of_memory(const png_image& image, int error) {
  if (error == ENOMEM) return true;
  std::string message(image.message, strnlen(image.message, sizeof image.message));
  for (char& ch : message) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return message.find("memory") != std::string::npos;
}

// Writes the file beside its path, begun in `w`: 0, or the failure (the
// write given up), kOutOfMemory when the memory was wanting.
int32_t write_begun_png(Host& host, const Picture& p, const char* path, DiskWrite& w, bool hold, const char* output) {
  // fclose closes the descriptor it was given, so the stream gets a duplicate and w.fd stays open
  // for the steps after it.
  const int copy = ::dup(w.fd);
  std::FILE* file = copy >= 0 ? ::fdopen(copy, "wb") : nullptr;
  if (file == nullptr) {
    // Saved first, since closing and abandoning may change errno.
    const int error = errno;
    if (copy >= 0) ::close(copy);
    abandon_disk_write(&w);
    if (error == ENOMEM) return system_memory_failed();
    note_file_problem(host, path, "write", error);
    return kFileIo;
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(p.width);
  image.height = static_cast<png_uint_32>(p.height);
  image.format = p.channels == 4 ? PNG_FORMAT_RGBA : p.channels == 3 ? PNG_FORMAT_RGB : PNG_FORMAT_RGB_COLORMAP;
  if (p.channels == 1) image.colormap_entries = static_cast<png_uint_32>(p.palette.size() / 3);
  // Cleared so that a value left by an earlier call is not taken for the cause of this write's
  // failure; libpng can also fail without setting it, which is reported as EIO below.
  errno = 0;
  // A row stride of 0 tells libpng that the rows follow each other without gaps, as Picture keeps
  // them.
  const bool written = png_image_write_to_stdio(&image, file, 0, p.pixels.data(), 0,
                                                p.channels == 1 ? p.palette.data() : nullptr) != 0;
  int error = errno;
  const bool memory = !written && for_want_of_memory(image, error);
  png_image_free(&image);
  // Closing flushes the stream and can fail by itself, so a good answer from libpng is not enough.
  // An error already known from the write is kept in preference to this one.
  const bool closed = std::fclose(file) == 0;
  if (!closed && error == 0) error = errno;
  if (!written || !closed) {
    abandon_disk_write(&w);
    if (memory || (!closed && error == ENOMEM)) return system_memory_failed();
    note_file_problem(host, path, "write", error != 0 ? error : EIO);
    return kFileIo;
  }
  // Comes after the stream is closed, when nothing is left in its buffer.
  if (!seal_disk_write(&w)) {
    note_file_problem(host, path, "write", errno);
    return kFileIo;
  }
  if (w.kind == DiskWrite::kDirect) return kOk;
  // If the output does not take the file over, control falls through and the file is put in place
  // now.
  if (hold && hold_for_output(host, output, &w)) return kOk;
  // Success is answered only when the file is in place and its folder has been synced as well.
  if (!place_disk_write(&w) || !sync_folder(folder_of(w.target))) {
    note_file_problem(host, path, "write", errno);
    return kFileIo;
  }
  return kOk;
}

int32_t write_png(Instance* instance, const char* path, const char* options) {
  if (!instance->has_image || path == nullptr || *path == '\0') return kImageRequest;
  if (!names_png(options)) return kImageUnsupported;
  struct stat existing {};
  // lstat does not follow links, so a symbolic link at the path counts as an existing file even
  // when its target is gone.
  if ((instance->writer.options & kImageWriterReplace) == 0 && ::lstat(path, &existing) == 0) return kFileOpen;
  // Written whole beside the file (host_disk_writes.h); the file of an
  // image begun on a device is held until that device's document is
  // delivered, any other takes its place now.
  Host& host = Host::current();
  DiskWrite w;
  if (!begin_disk_write(path, true, &w)) {
    if (errno == ENOMEM) return system_memory_failed();
    note_file_problem(host, path, "write", disk_write_reason(errno, path, w.refused_link));
    return kFileOpen;
  }
  // A failure that throws (the memory for a name, a note, the held list)
  // leaves nothing beside the file either.
  try {
    return write_begun_png(host, instance->picture, path, w, instance->has_output, instance->output);
  } catch (...) {
    abandon_disk_write(&w);
    throw;
  }
}

// ---------------------------------------------------------- instance

// An instance's routines serve the thread the host serves (zolhost.h).
int32_t instance_init(ImageWriter* writer, void* context) {
  if (const int32_t refused = Host::refusal("the image writer's init")) return refused;
  ImageWriters& w = current_writers();
  Instance* instance = instance_of(writer);
  // The context must be the one make_instance stored, the address of the instance itself. Until
  // this succeeds, instance_operation refuses to run anything.
  if (instance == nullptr || context != writer->context) return kImageRequest;
  if (w.take_failure("init")) return kImageRequest;
  instance->initialised = true;
  return kOk;
}

// Runs one operation and records it with its answer, failed and unknown ones included. Calls
// refused before the switch, for an unknown or uninitialised instance, are not recorded.
int32_t instance_operation(ImageWriter* writer, int32_t number, int32_t count, void* const* arguments) {
  if (const int32_t refused = Host::refusal("the image writer's operation")) return refused;
  ImageWriters& w = current_writers();
  Instance* instance = instance_of(writer);
  if (instance == nullptr || !instance->initialised) return kImageRequest;
  // An argument beyond the count, or a missing array, reads as null, and the operations answer
  // null with their own status.
  auto argument = [&](int i) { return i < count && arguments != nullptr ? arguments[i] : nullptr; };
  ImageWriterCall call{number, kOk, 0, 0, ""};
  int32_t status = kImageRequest;
  switch (number) {
    case kImageTake: {
      const auto* image = static_cast<const ImageRecord*>(argument(0));
      if (image != nullptr) {
        call.width = image->width;
        call.height = image->height;
      }
      // An asked-for failure is taken before the work, here and in the two cases below, so the
      // picture and the disk stay untouched.
      status = w.take_failure("9302") ? kImageRequest : take_image(instance, image);
      break;
    }
    case kImageScale: {
      const auto* width = static_cast<const double*>(argument(0));
      const auto* height = static_cast<const double*>(argument(1));
      call.width = width != nullptr ? *width : 0;
      call.height = height != nullptr ? *height : 0;
      status = w.take_failure("5008") ? kImageRequest : scale_image(instance, width, height);
      break;
    }
    case kImageWriteFile: {
      const auto* path = static_cast<const char*>(argument(0));
      const auto* options = static_cast<const char*>(argument(1));
      call.text = std::string(path != nullptr ? path : "") + " " + (options != nullptr ? options : "");
      status = w.take_failure("4020") ? kFileIo : write_png(instance, path, options);
      break;
    }
    default:
      break;
  }
  call.status = status;
  w.calls.push_back(call);
  keep_recent(w.calls);
  return status;
}

// Needs no earlier init. The writer lies inside the instance, so the caller's pointer is invalid
// afterwards, even when an asked-for failure makes the answer an error.
int32_t instance_release(ImageWriter* writer) {
  if (const int32_t refused = Host::refusal("the image writer's release")) return refused;
  ImageWriters& w = current_writers();
  Instance* instance = instance_of(writer);
  if (instance == nullptr) return kImageRequest;
  const bool injected = w.take_failure("release");
  w.instances.erase(writer);
  delete instance;
  return injected ? kImageRequest : kOk;
}

// Has no status to return, so each refusal is a null pointer. The caller must run init on the
// result before its operations and must release it.
ImageWriter* make_instance(int32_t /*zero*/, int32_t /*zero2*/) {
  if (Host::refusal("the image writer's instance") != kOk) return nullptr;
  ImageWriters& w = current_writers();
  if (w.take_failure("instance")) return nullptr;
  // Held by the unique_ptr until the map has its entry, so an exception from the insertion frees
  // the instance; after that the map owns it.
  auto instance = std::make_unique<Instance>();
  ImageWriter& writer = instance->writer;
  writer.context = instance.get();
  writer.init = &Guarded<"the image writer's init", &instance_init>::call;
  writer.operation = &Guarded<"the image writer's operation", &instance_operation>::call;
  writer.release = &Guarded<"the image writer's release", &instance_release>::call;
  w.instances[&writer] = instance.get();
  instance.release();
  return &writer;
}

}  // namespace

// ------------------------------------------------------------------ API

void fail_image_writer(Host& host, const std::string& step, int64_t nth) { writers(host).failures[step] = nth; }
// Searches without creating an entry, so asking about an unknown step changes nothing.
bool image_writer_failure_pending(Host& host, const std::string& step) {
  const auto& failures = writers(host).failures;
  const auto it = failures.find(step);
  return it != failures.end() && it->second > 0;
}
int64_t image_writer_modules(Host& host) { return static_cast<int64_t>(writers(host).modules.size()); }
int64_t image_writer_instances(Host& host) { return static_cast<int64_t>(writers(host).instances.size()); }
const std::vector<ImageWriterCall>& image_writer_calls(Host& host) { return writers(host).calls; }

// -------------------------------------------------------------- routines

namespace svc {

int32_t wiloadv(void** module_out, const char* name, int32_t /*size*/, int32_t /*a*/, int32_t /*b*/,
                int32_t /*c*/) {
  ImageWriters& w = current_writers();
  if (module_out == nullptr) return kImageRequest;
  *module_out = nullptr;
  // Compares exactly 8 bytes and expects no terminator, so the name must have 8 readable bytes,
  // trailing blank included.
  if (name == nullptr || std::memcmp(name, kImageWriterModule, 8) != 0) return kModuleNotFound;
  if (w.take_failure("wiloadv")) return kModuleNotFound;
  // The handle is the address of this allocation; the number stored in it is not read again here.
  // Ownership passes to the set once the insertion has succeeded.
  auto module = std::make_unique<int64_t>(w.next_module++);
  w.modules.insert(module.get());
  *module_out = module.release();
  return kOk;
}

int32_t viidb2g(void* module, void** interface_out) {
  ImageWriters& w = current_writers();
  if (interface_out == nullptr) return kImageRequest;
  *interface_out = nullptr;
  // The handle is only compared by address, so null or a deleted module's handle is normally
  // refused without being read.
  if (w.modules.count(module) == 0) return kModuleNotFound;
  if (w.take_failure("viidb2g")) return kModuleNotFound;
  *interface_out = reinterpret_cast<void*>(&Guarded<"the image writer's instance", &make_instance>::call);
  return kOk;
}

// Deletes the module alone. Instances do not refer to it, so those already made keep working until
// they are released.
int32_t widelet(void* module, int32_t /*zero*/) {
  ImageWriters& w = current_writers();
  auto it = w.modules.find(module);
  if (it == w.modules.end()) return kModuleNotFound;
  w.modules.erase(it);
  delete static_cast<int64_t*>(module);
  return kOk;
}

}  // namespace svc

}  // namespace zolhost
