// The calls another thread makes on a document of the test's thread: every
// slot of the module's device entry vector and of its user-aggregate
// vector, and the calls a program makes on the host and the device itself
// (setters, the picture's calls), each with how it must be answered there
// (refused by name, changing nothing).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/aggregates.h"
#include "host/fonts.h"
#include "host/images.h"
#include "step_document.h"
#include "zolhost.h"

namespace zoltest {

// What another thread passes a call: the document's device, its records
// (the font and colour it was given), and records of its own that lead to
// that device (an image begun on it, an aggregate's holder); the host and
// device for a program's calls.
struct Target {
  zolhost::Host* host;
  zolhost::Device* device;
  zolhost::DeviceHandle* h;
  zolhost::DeviceRecord* record;
  zolhost::TaskEnvironment* env;
  zolhost::SvgFontRecord* font;
  int64_t color;
  zolhost::ImageRecord image{};
  zolhost::AggregateObject holder{};
  zolhost::AggregateObject second{};
  zolhost::ColorItem items[1] = {};
  zolhost::FontDescriptor request = zolhost::default_font_request();
  zolhost::CharMetrics metrics{};
  zolhost::FontAttributeItem attributes[1] = {};
  zolhost::FontQueryInfo info{};
  zolhost::TextExtent extent{};
  zolhost::TextBox box{};
  zolhost::RgbValue* values = nullptr;
  int32_t count = 0;
  zolhost::FontTable* table = nullptr;
  uint16_t rgb[3] = {};
  const uint8_t text[3] = {'a', 'b', 'c'};

  // `host` is the document's host (made on the test's thread).
  Target(zolhost::Host& host, StepDocument& d, const zolhost::UserAggregateVector* agg);
};

// How another thread's call is answered.
enum class Answer {
  kRefused,      // the door's kOtherThread (a program's call: its kOtherThread)
  kHostRoutine,  // a slot the host fills with a routine of its own (the
                 // substitute host has none to give): the current host's
                 // answer, kOtherThread, or kNotProvided to a thread it serves
  kNothing,      // a page entry answers nothing
  kNull,         // an address refused: null (a program's call: false or null)
  kInformation,  // the address of the device record's information
  kStatus,       // the address of the device record's status
  kZero,         // the no-operation takes no device
};

struct Slot {
  const char* name;
  Answer answer;
  std::function<int64_t(Target&)> call;
};

// Every slot of the device entry vector and of the user-aggregate vector
// (51 and 7).
std::vector<Slot> slots(const ModuleTables& tables);
// What a program calls itself on the document's host and device: the
// setters of the destination, the options, the picture and the hot spots.
std::vector<Slot> program_calls();

// Whether another thread's call of `slot` was answered as it must be;
// `caller_served`: the current host serves the calling thread (a host of
// its own, newer than the document's).
::testing::AssertionResult answered_right(const Slot& slot, const Target& t, int64_t answer,
                                          bool caller_served = false);

}  // namespace zoltest
