// The workload through the device entry vector.
#include "driver_replay.h"

#include <string>
#include <vector>

#include "host/colors.h"
#include "host_options.h"
#include "host_registry.h"
#include "workload.h"

namespace zolbench {

namespace {

// The host options that hold the document's view box, and whether and how
// hard to compress.
constexpr int32_t kViewBoxOption = 4513;
constexpr int32_t kCompressionOption = 4481;
constexpr int32_t kCompressionLevelOption = 4483;
constexpr int32_t kCompressionLevel = 6;

constexpr char kCompressedRegistry[] =
    "[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]\n"
    "Compression Enabled = \"OPTION\"\n"
    "Compression Method = \"DEFLATE\"\n"
    "Compression Header = \"GZIP\"\n";

// A solid fill for rectangles; solid lines one unit wide, butt ends,
// mitred joins.
constexpr int32_t kSolidFill = 1;
constexpr int32_t kSolid = 0;
constexpr int32_t kButtCap = 1;
constexpr int32_t kMiterJoin = 0;

zolhost::ColorItem shared_color(Rgb c) {
  zolhost::ColorItem item{};
  item.handle = -1;
  item.red = static_cast<uint16_t>(red_of(c) * 0x101);
  item.green = static_cast<uint16_t>(green_of(c) * 0x101);
  item.blue = static_cast<uint16_t>(blue_of(c) * 0x101);
  item.list = zolhost::kColorShared;
  return item;
}

// Opens the document and begins its page, lines solid, one unit wide.
int32_t open_document(const zolhost::DeviceEntryVector& dev, zolhost::Device& device) {
  zolhost::DeviceHandle* h = device.handle();
  const int32_t status = dev.yuggpre(&h, nullptr, nullptr, kCanvas, kCanvas, 0, device.record()->env);
  if (status != 0) return status;
  dev.yugeras(h);
  return dev.yugstyl(h, 1, kSolid, kButtCap, kMiterJoin);
}

int32_t end_document(const zolhost::DeviceEntryVector& dev, zolhost::Device& device) {
  dev.yugflsh(device.handle());
  return dev.yugfesl(device.record());
}

}  // namespace

bool configure_host(zolhost::Host& host, bool compressed, std::string* error) {
  zolhost::set_text_option(host, kViewBoxOption, "0 0 1000 1000");
  if (!compressed) return true;
  if (!zolhost::load_registry_text(host, kCompressedRegistry, "benchmark settings", error)) return false;
  zolhost::set_number_option(host, kCompressionOption, 1);
  zolhost::set_text_option(host, kCompressionOption, "1");
  zolhost::set_number_option(host, kCompressionLevelOption, kCompressionLevel);
  zolhost::set_text_option(host, kCompressionLevelOption, std::to_string(kCompressionLevel));
  return true;
}

int32_t replay_workload(const zolhost::DeviceEntryVector& dev, zolhost::Device& device, int64_t n) {
  zolhost::DeviceHandle* h = device.handle();
  int32_t status = open_document(dev, device);
  if (status != 0) return status;

  // One primitive in a colour of its own: load, make current, draw, release.
  auto in_color = [&](Rgb c, auto draw) {
    zolhost::ColorItem item = shared_color(c);
    int32_t s = dev.yugdlcl(h, &item, 1);
    if (s == 0) s = dev.yugsclr(h, item.handle);
    if (s == 0) s = draw();
    if (s == 0) s = dev.yugdrcl(h, &item, 1);
    return s;
  };
  Workload workload;
  for (int64_t i = 0; i < n && status == 0; ++i) {
    const Line l = workload.line();
    status = in_color(l.color, [&] { return dev.yugline(h, l.x1, l.y1, l.x2, l.y2); });
  }
  for (int64_t i = 0; i < n && status == 0; ++i) {
    const Box b = workload.box();
    status = in_color(b.color, [&] { return dev.yugrect(h, b.x, b.y, b.width, b.height, kSolidFill); });
  }
  if (status != 0) return status;
  return end_document(dev, device);
}

int32_t replay_palette(const zolhost::DeviceEntryVector& dev, zolhost::Device& device, int64_t n, int64_t k) {
  zolhost::DeviceHandle* h = device.handle();
  int32_t status = open_document(dev, device);
  if (status != 0) return status;
  // The palette from one generator, the rectangles from another, so that
  // every k draws the same rectangles.
  Workload colors;
  Workload boxes;
  std::vector<int64_t> palette;
  palette.reserve(static_cast<size_t>(k));
  for (int64_t i = 0; i < k && status == 0; ++i) {
    zolhost::ColorItem item = shared_color(colors.line().color);
    status = dev.yugdlcl(h, &item, 1);
    palette.push_back(item.handle);
  }
  for (int64_t i = 0; i < n && status == 0; ++i) {
    const Box b = boxes.box();
    status = dev.yugsclr(h, palette[static_cast<size_t>(i % k)]);
    if (status == 0) status = dev.yugrect(h, b.x, b.y, b.width, b.height, kSolidFill);
  }
  if (status != 0) return status;
  return end_document(dev, device);
}

}  // namespace zolbench
