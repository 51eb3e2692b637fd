// The workload through the loaded driver module, as the host drives it:
// every call goes through the device entry vector.
#pragma once

#include <cstdint>

#include "host/module.h"
#include "host_tasks.h"
#include "zolhost.h"

namespace zolbench {

// Prepares a host for the benchmark's document: a 1000 x 1000 view box and,
// when `compressed`, output deflated at level 6 with a GZIP header (chosen
// through the host's compression options, as a user's registry file does).
// Returns false, with `error` saying why, when the settings do not load.
bool configure_host(zolhost::Host& host, bool compressed, std::string* error);

// Opens a document on the device, draws the workload of `n` lines and `n`
// rectangles and ends the document. Each primitive loads a new colour
// (shared list), makes it current, draws, and releases it again; the line
// style is set once. Returns 0, or the first failure status (the document
// is then left as it stands).
int32_t replay_workload(const zolhost::DeviceEntryVector& dev, zolhost::Device& device, int64_t n);

// The palette workload: opens a document on the device, loads a palette of
// `k` colours (shared list, one load each, every colour distinct: the first
// k colours of the workload's sequence), then draws `n` filled rectangles
// (the workload's first n, the same for every k), rectangle i in palette
// colour i mod k,
// chosen by its handle; ends the document. What it measures is what a
// colour chosen by handle costs as the palette grows: the document has the
// same length for every k. Returns 0, or the first failure status.
int32_t replay_palette(const zolhost::DeviceEntryVector& dev, zolhost::Device& device, int64_t n, int64_t k);

}  // namespace zolbench
