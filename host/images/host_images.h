// The substitute host's image writer ("ZOLZIMG ", on libpng) and the output
// delivery object that registers the files written beside a picture's
// output; both keep what tests read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/images.h"
#include "host/status.h"

namespace zolhost {

class Host;
struct PictureRecord;

// ---------------------------------------------------------- image writer

// The largest image the writer scales to (kImageScale): sides of at most
// 32767 pixels and at most 2^26 pixels in all (8192 by 8192); a larger
// size answers kImageSize.
constexpr int32_t kImageWriterLargestSide = 32767;
constexpr int64_t kImageWriterLargestArea = int64_t{1} << 26;

// The image writer's steps a failure may be asked of: "instance" is the
// interface routine (it answers null), "release" releases the instance
// all the same.
inline constexpr const char* kImageWriterSteps[] = {"wiloadv", "viidb2g", "instance", "init",
                                                    "9302",    "5008",    "4020",     "release"};
// Failure injection: the nth call from now of one step (a name of
// kImageWriterSteps) fails; 0 turns it off.
void fail_image_writer(Host& host, const std::string& step, int64_t nth);
// Whether a failure fail_image_writer asked for is still to come.
bool image_writer_failure_pending(Host& host, const std::string& step);

// Modules loaded and not deleted, instances made and not released.
int64_t image_writer_modules(Host& host);
int64_t image_writer_instances(Host& host);

// One operation an instance ran, as the writer saw it (the newest
// kRecordsKept at least, zolhost.h).
struct ImageWriterCall {
  int32_t number;     // kImageTake, kImageScale, kImageWriteFile
  int32_t status;     // what it answered
  double width = 0;   // kImageTake: the image's; kImageScale: the requested
  double height = 0;
  std::string text;   // kImageWriteFile: the path, " ", the option text
};
const std::vector<ImageWriterCall>& image_writer_calls(Host& host);

// ---------------------------------------------------- output delivery

// One file registered through method 4748 of a delivery object.
struct DeliveredFile {
  int32_t kind = 0;            // the kDeliveryKind attribute (0 when absent)
  std::string path;            // kDeliveryPath
  std::string content_type;    // kDeliveryContentType
  int32_t attribute_count = 0;
};

// Gives the picture record a delivery object of this host (made on first
// use, living as long as the host); its method 4748 records every file.
void attach_delivery_object(Host& host, PictureRecord* picture);
// The files registered so far, in order (the newest kRecordsKept at least).
const std::vector<DeliveredFile>& delivered_files(Host& host);
// The files ever registered (first_unseen, zolhost.h): a program that needs
// every file of a document, which may register more than kRecordsKept,
// follows the record after each call.
int64_t delivered_file_count(Host& host);
// The nth registration from now answers kFileIo and records nothing; 0 off.
void fail_delivery(Host& host, int64_t nth);
// Whether a failure fail_delivery asked for is still to come.
bool delivery_failure_pending(Host& host);

}  // namespace zolhost
