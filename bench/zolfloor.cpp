// zolfloor: the benchmark's floor, and the script the command replays.
//
//   zolfloor direct N OUTPUT   the document's bytes, written with one buffer
//   zolfloor zlib N OUTPUT     the compressed document's text through deflate
//                              (level 6, GZIP header), as one stream
//   zolfloor script N OUTPUT   a call script drawing the same workload
//   zolfloor hotspots N OUTPUT a call script of N pages, each with a line,
//                              a link and a tooltip (for the hot-spot
//                              scaling run, with the Tooltips option on)
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "floor_writer.h"
#include "workload.h"

namespace {

void to_file(void* context, const char* data, size_t length) {
  if (std::fwrite(data, 1, length, static_cast<std::FILE*>(context)) != length) {
    std::perror("zolfloor");
    std::exit(1);
  }
}

struct Deflater {
  z_stream stream{};
  std::FILE* file;
  unsigned char out[zolbench::kFloorBuffer];

  void run(const char* data, size_t length, int flush) {
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    stream.avail_in = static_cast<uInt>(length);
    int status;
    do {
      stream.next_out = out;
      stream.avail_out = sizeof out;
      status = deflate(&stream, flush);
      to_file(file, reinterpret_cast<const char*>(out), sizeof out - stream.avail_out);
    } while (stream.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
  }
};

void to_deflater(void* context, const char* data, size_t length) {
  static_cast<Deflater*>(context)->run(data, length, Z_NO_FLUSH);
}

std::string hex(zolbench::Rgb c) {
  char text[8];
  std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(c));
  return text;
}

// The workload as a call script, one call a line.
void write_script(long long n, std::FILE* file) {
  zolbench::Workload workload;
  std::fprintf(file, "open width=1000 height=1000\npage\nline-style width=1 cap=butt join=miter\n");
  for (long long i = 0; i < n; ++i) {
    const zolbench::Line l = workload.line();
    std::fprintf(file, "define-color c %s\ncolor c\nline %d %d %d %d\nrelease-color c\n", hex(l.color).c_str(), l.x1,
                 l.y1, l.x2, l.y2);
  }
  for (long long i = 0; i < n; ++i) {
    const zolbench::Box b = workload.box();
    std::fprintf(file, "define-color c %s\ncolor c\nrect %d %d %d %d fill=1\nrelease-color c\n", hex(b.color).c_str(),
                 b.x, b.y, b.width, b.height);
  }
  std::fprintf(file, "end-page\nclose\n");
}

// N pages of a continuous document, each with a line and two hot spots of
// its own: a link and a tooltip. The page names are 8 characters, so that
// none begins another.
void write_hot_spots(long long n, std::FILE* file) {
  std::fprintf(file, "open width=400 height=300\nline-style width=1\n");
  for (long long i = 0; i < n; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "P%07lld", i % 10000000);
    std::fprintf(file,
                 "page name=%s\nline 10 10 390 290\n"
                 "link page=%s points=20,20,120,80 href=\"https://example.org/page/%lld\" title=\"Page %lld\"\n"
                 "tooltip page=%s points=200,100,300,100,250,200 title=\"Triangle %lld\"\nend-page\n",
                 name, name, i, i, name, i);
  }
  std::fprintf(file, "close\n");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc == 4 ? argv[1] : "";
  if (mode != "direct" && mode != "zlib" && mode != "script" && mode != "hotspots") {
    std::fprintf(stderr, "usage: zolfloor direct|zlib|script|hotspots N OUTPUT\n");
    return 2;
  }
  const long long n = std::atoll(argv[2]);
  if (n < 1) {
    std::fprintf(stderr, "zolfloor: N must be at least 1\n");
    return 2;
  }
  std::FILE* file = std::fopen(argv[3], "wb");
  if (file == nullptr) {
    std::perror(argv[3]);
    return 1;
  }
  if (mode == "direct") {
    zolbench::write_floor(n, zolbench::FloorText::kDirect, to_file, file);
  } else if (mode == "zlib") {
    static Deflater deflater;
    deflater.file = file;
    if (deflateInit2(&deflater.stream, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK) return 1;
    zolbench::write_floor(n, zolbench::FloorText::kCompressed, to_deflater, &deflater);
    deflater.run(nullptr, 0, Z_FINISH);
    deflateEnd(&deflater.stream);
  } else if (mode == "hotspots") {
    write_hot_spots(n, file);
  } else {
    write_script(n, file);
  }
  return std::fclose(file) == 0 ? 0 : 1;
}
