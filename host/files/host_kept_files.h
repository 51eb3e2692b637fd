// Files kept in memory for the process. A program that writes many
// documents in one process (the fuzz targets) turns it on: the files the
// driver reads from the disk (its fonts) are then read whole once and
// their bytes handed out again, without a system read, while the file on
// disk is the same (same device, inode, size, modification and change
// times). A file changed in the last two seconds is not kept: a change
// within one tick of the file system's clock would leave its times as they
// were. The host's file routines read a kept file from these bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace zolhost {

using KeptBytes = std::shared_ptr<const std::string>;

// Keeps files read from the disk, up to `most_bytes` in all (0, the
// default, keeps none and forgets what was kept).
void keep_read_files(int64_t most_bytes);

// The bytes of the regular file at `path`, kept or read whole now; null
// when files are not kept, the file is no regular file, cannot be read
// whole, or does not fit in what is left of the room.
KeptBytes kept_file(const std::string& path);

}  // namespace zolhost
