// The font chain: which record serves a request, use counts, releases in
// every order, sizes in device dots, and allocation failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "case_names.h"
#include "failure_sweep.h"
#include "font_document.h"
#include "fonts/font_index.h"

namespace zoltest {
namespace {

class FontRecords : public FontDocument {
 protected:
  void SetUp() override { ASSERT_EQ(open_document(), 0); }
  int32_t release(zolhost::SvgFontRecord* font) { return zolpdsvg::yugdfrf(handle(), font); }
};

TEST_F(FontRecords, RequestsDifferingOnlyInBlanksShareARecord) {
  zolhost::SvgFontRecord* first = request_typeface("DejaVu  Serif ");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(request_typeface("  DejaVu Serif"), first);
  EXPECT_EQ(request_typeface("DejaVu Serif"), first);
  EXPECT_EQ(first->use_count, 3);
  EXPECT_EQ(chain().size(), 2u);
}

TEST_F(FontRecords, AnEngineKeyNameAndItsTypefaceShareARecord) {
  zolhost::SvgFontRecord* tagged = request_typeface("<ttf>DejaVu Serif");
  ASSERT_NE(tagged, nullptr);
  EXPECT_STREQ(tagged->actual.typeface_name, "<ttf> DejaVu Serif");
  EXPECT_EQ(request_typeface("<ttf> DejaVu Serif"), tagged);
  EXPECT_EQ(request_typeface("DejaVu Serif"), tagged);
  EXPECT_EQ(tagged->use_count, 3);
}

TEST_F(FontRecords, WhatARecordServes) {
  zolhost::SvgFontRecord* bold = request_typeface("DejaVu Sans", 120, 9, 3);
  ASSERT_NE(bold, nullptr);
  // Any style and weight: the bold oblique record serves.
  EXPECT_EQ(request_typeface("DejaVu Sans", 120, -1, -1), bold);
  // The resolved weight serves too (11 resolved to 9 would be a new record:
  // the request's own weight differs from both).
  EXPECT_NE(request_typeface("DejaVu Sans", 120, 11, 3), bold);
  // Another size, another record.
  zolhost::SvgFontRecord* larger = request_typeface("DejaVu Sans", 240, 9, 3);
  EXPECT_NE(larger, bold);
  EXPECT_EQ(larger->size, 240);
  // A request of the default font gets the default record, whose count
  // stays permanent.
  zolhost::SvgFontRecord* mono = request_typeface("DejaVu Sans Mono");
  EXPECT_EQ(mono, default_font());
  EXPECT_EQ(default_font()->use_count, -1);
  // Another character set or angle is another record.
  zolhost::FontDescriptor d = zolhost::default_font_request();
  d.typeface_name = "DejaVu Sans";
  d.weight = 9;
  d.style = 3;
  d.char_angle = 64 * 90;
  EXPECT_NE(request(d), bold);
}

TEST_F(FontRecords, SizesInDeviceDotsBecomeDecipoints) {
  record()->information.x_resolution = 4.0;  // dots per millimetre
  zolhost::FontDescriptor d = zolhost::default_font_request();
  d.typeface_name = "DejaVu Sans";
  d.attributes = zolhost::kFontSizeInDots;
  d.size = 100;
  zolhost::SvgFontRecord* font = nullptr;
  ASSERT_EQ(zolpdsvg::yugdgtf(handle(), &font, &d), 0);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->size, 709);  // (int)(100 / 101.6 x 720 + 0.5)
  EXPECT_EQ(font->request.size, 709);
  EXPECT_EQ(d.size, 100);
  // Without a resolution the size cannot be converted and is taken as it
  // stands, rather than divided by zero.
  record()->information.x_resolution = 0;
  d.size = 150;
  ASSERT_EQ(zolpdsvg::yugdgtf(handle(), &font, &d), 0);
  EXPECT_EQ(font->size, 150);
  EXPECT_EQ(d.size, 150);
}

TEST_F(FontRecords, ReleasesCountUsesAndFreeAtTheLast) {
  zolhost::SvgFontRecord* font = request_typeface("DejaVu Serif");
  ASSERT_EQ(request_typeface("DejaVu Serif"), font);
  record()->status.font = font;
  release(font);
  EXPECT_EQ(font->use_count, 1);
  EXPECT_EQ(record()->status.font, font);
  release(font);
  EXPECT_EQ(chain().size(), 1u);
  EXPECT_EQ(record()->status.font, nullptr);
  EXPECT_EQ(default_font()->next, nullptr);
  // A record no longer in the chain, none, and a foreign address are let be.
  release(font);
  release(nullptr);
  zolhost::SvgFontRecord stranger{};
  stranger.use_count = 1;
  release(&stranger);
  EXPECT_EQ(stranger.use_count, 1);
  // The default record stays, and stays permanent, however often released.
  record()->status.font = default_font();
  for (int i = 0; i < 3; ++i) release(default_font());
  EXPECT_EQ(default_font()->use_count, -1);
  EXPECT_EQ(record()->status.font, default_font());
}

TEST_F(FontRecords, ReleasesInEveryOrderLeaveNothing) {
  const char* const typefaces[3] = {"DejaVu Serif", "DejaVu Sans", "ZOL Monospace Bold"};
  std::array<int, 3> order = {0, 1, 2};
  // What the chain holds without the three records, to compare with.
  const int64_t task_blocks = task().pool().live_blocks();
  const size_t named_pools = host().named_pools().size();
  do {
    zolhost::SvgFontRecord* fonts[3];
    for (int i = 0; i < 3; ++i) {
      fonts[i] = request_typeface(typefaces[i], 120 + 10 * i);
      ASSERT_NE(fonts[i], nullptr);
      ASSERT_NE(fonts[i], default_font());
    }
    // One of them used twice.
    ASSERT_EQ(request_typeface(typefaces[order[1]], 120 + 10 * order[1]), fonts[order[1]]);
    EXPECT_EQ(chain().size(), 4u);
    for (int i : order) {
      release(fonts[i]);
      if (i == order[1]) release(fonts[i]);
      // The chain stays linked both ways.
      const auto records = chain();
      for (size_t k = 1; k < records.size(); ++k) EXPECT_EQ(records[k]->prev, records[k - 1]);
    }
    EXPECT_EQ(chain().size(), 1u);
    EXPECT_EQ(task().pool().live_blocks(), task_blocks);
    EXPECT_EQ(host().named_pools().size(), named_pools);
  } while (std::next_permutation(order.begin(), order.end()));
  close_document();
  EXPECT_TRUE(nothing_left());
}

TEST_F(FontRecords, TheDocumentsEndFreesRecordsStillInUse) {
  ASSERT_NE(request_typeface("DejaVu Serif"), nullptr);
  ASSERT_NE(request_typeface("DejaVu Sans", 240), nullptr);
  ASSERT_NE(request_typeface("DejaVu Sans", 240), nullptr);
  zolhost::TextExtent e = extent(chain()[2], "text");
  EXPECT_GT(e.width, 0);
  close_document();
  EXPECT_TRUE(nothing_left());
}

// Every allocation of a new font's request fails in turn: the request then
// fails cleanly (or, where a failure is absorbed, succeeds), the chain stays
// sound, and the document's end leaves nothing. Once in a short chain, and
// once in the chain whose next request makes its index.
class FontRecordFailures : public ::testing::TestWithParam<int> {};

// Makes `padding` records through `request` (of record i).
void pad_chain(int padding, const std::function<zolhost::SvgFontRecord*(int)>& request) {
  for (int i = 0; i < padding; ++i) ASSERT_NE(request(i), nullptr) << i;
}

TEST_P(FontRecordFailures, EveryAllocationOfARequestFailingInTurn) {
  const int padding = GetParam();
  int64_t allocations = 0;
  {
    struct Count : FontDocument {
      void TestBody() override {}
      int padding = 0;
      int64_t run() {
        EXPECT_EQ(open_document(), 0);
        pad_chain(padding, [&](int i) { return request_typeface("DejaVu Sans", 2000 + i); });
        const int64_t before = host().total_allocations();
        EXPECT_NE(request_typeface("DejaVu Serif", 130, 9, 2), nullptr);
        return host().total_allocations() - before;
      }
    } count;
    count.padding = padding;
    allocations = count.run();
  }
  ASSERT_GT(allocations, 5);
  int64_t failed = 0;
  for (FailureSweep sweep(FailureSweep::kAllocations, allocations); sweep.next();) {
    struct Failing : FontDocument {
      void TestBody() override {}
      int32_t status = 0;
      int padding = 0;
      void run(FailureSweep& sweep) {
        ASSERT_EQ(open_document(), 0);
        pad_chain(padding, [&](int i) { return request_typeface("DejaVu Sans", 2000 + i); });
        sweep.arm(host());
        zolhost::SvgFontRecord* font = request_typeface("DejaVu Serif", 130, 9, 2, &status);
        sweep.disarm();
        EXPECT_TRUE(status == 0 || status == zolhost::kOutOfMemory || status == zolhost::kFontEngine) << status;
        if (status == 0) {
          ASSERT_NE(font, nullptr);
          EXPECT_NE(font->glyph_cache, nullptr);
          EXPECT_GT(extent(font, "Serif").width, 0);
        } else if (font != nullptr) {
          EXPECT_EQ(font, default_font());
        }
        const auto records = chain();
        for (size_t k = 1; k < records.size(); ++k) EXPECT_EQ(records[k]->prev, records[k - 1]);
        EXPECT_EQ(default_font()->use_count, -1);
        // Whatever became of the index, a document that goes on finds its
        // records again.
        if (W->outcome.stored == 0) {
          if (status == 0) {
            EXPECT_EQ(request_typeface("DejaVu Serif", 130, 9, 2), font);
          }
          if (padding > 0) {
            EXPECT_EQ(request_typeface("DejaVu Sans", 2000), chain()[1]);
          }
        }
        close_document();
        EXPECT_TRUE(nothing_left());
      }
    } failing;
    failing.padding = padding;
    SCOPED_TRACE("allocation " + std::to_string(sweep.n()));
    failing.run(sweep);
    if (failing.status != 0) ++failed;
  }
  // Most of them are reported (the engine absorbs a few).
  EXPECT_GT(failed, allocations / 2) << allocations;
}

INSTANTIATE_TEST_SUITE_P(Fonts, FontRecordFailures, ::testing::Values(0, zolpdsvg::kIndexedFonts - 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == 0 ? std::string("ShortChain") : std::string("ChainMakingItsIndex");
                         });

// The requests of a document that holds many fonts find what they find in
// one that holds few: the same table of requests after 0 and after 24
// other records (past the length from which the chain is indexed), and with
// the pool refusing the index when it is first made (the chain is then
// searched as it stands). Each step names the record it expects: one made
// by an earlier step, or a new one.
struct ChainCase {
  const char* name;
  int padding;       // records made first, which no request of the table matches
  bool refuse_index; // the pool refuses the first allocation once the chain is long
};

class ManyFonts : public FontRecords, public ::testing::WithParamInterface<ChainCase> {};

TEST_P(ManyFonts, RequestsFindTheRecordsAFewFontsGive) {
  const ChainCase& c = GetParam();
  for (int i = 0; i < c.padding; ++i) {
    if (c.refuse_index && i + 1 == zolpdsvg::kIndexedFonts) task().pool().fail_allocation(1);
    ASSERT_NE(request_typeface("DejaVu Serif", 2000 + 10 * i), nullptr) << i;
  }
  task().pool().fail_allocation(0);
  if (c.padding > zolpdsvg::kIndexedFonts) {
    EXPECT_EQ(dcb()->font_index.capacity > 0, !c.refuse_index) << "the index is in use unless refused";
  }

  const auto by_name = [](const char* typeface, int32_t size = 120, int32_t weight = 4, int32_t style = 1) {
    zolhost::FontDescriptor d = zolhost::default_font_request();
    d.typeface_name = typeface;
    d.size = size;
    d.weight = weight;
    d.style = style;
    return d;
  };
  struct Step {
    const char* label;   // the record this step's answer is known by
    const char* expect;  // the label of an earlier step's record, or "new"
    std::function<zolhost::FontDescriptor()> descriptor;
  };
  std::map<std::string, zolhost::SvgFontRecord*> records;
  const Step steps[] = {
      {"sans", "new", [&] { return by_name("DejaVu Sans"); }},
      {"blanks", "sans", [&] { return by_name(" DejaVu   Sans "); }},
      {"tagged", "sans", [&] { return by_name("<ttf>DejaVu Sans"); }},
      {"bold", "new", [&] { return by_name("DejaVu Sans", 120, 9, 3); }},
      {"any style", "sans", [&] { return by_name("DejaVu Sans", 120, -1, -1); }},
      {"bold again", "bold", [&] { return by_name("DejaVu Sans", 120, 9, -1); }},
      {"larger", "new", [&] { return by_name("DejaVu Sans", 240); }},
      {"larger again", "larger", [&] { return by_name("DejaVu Sans", 240); }},
      {"by face", "new",
       [&] {
         zolhost::FontDescriptor d = by_name(nullptr);
         d.face_name = "DejaVu Sans";
         return d;
       }},
      {"by face again", "by face",
       [&] {
         zolhost::FontDescriptor d = by_name(nullptr);
         d.face_name = "DejaVu Sans";
         return d;
       }},
      {"by face and name", "sans",
       [&] {
         zolhost::FontDescriptor d = by_name("DejaVu Sans");
         d.face_name = "DejaVu Sans";
         return d;
       }},
      {"other set", "new",
       [&] {
         zolhost::FontDescriptor d = by_name("DejaVu Sans");
         d.charset_id = 2;
         return d;
       }},
      {"turned", "new",
       [&] {
         zolhost::FontDescriptor d = by_name("DejaVu Sans");
         d.char_angle = 64 * 90;
         return d;
       }},
      {"turned again", "turned",
       [&] {
         zolhost::FontDescriptor d = by_name("DejaVu Sans");
         d.char_angle = 64 * 90;
         return d;
       }},
      {"family", "new",
       [&] {
         zolhost::FontDescriptor d = by_name(nullptr);
         d.family = zolhost::kFamilyTimes;
         return d;
       }},
      {"family again", "family",
       [&] {
         zolhost::FontDescriptor d = by_name(nullptr);
         d.family = zolhost::kFamilyTimes;
         return d;
       }},
      {"serif", "new", [&] { return by_name("DejaVu Serif", 130); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(c.name) + ": " + step.label);
    const size_t before = chain().size();
    zolhost::SvgFontRecord* font = request(step.descriptor());
    ASSERT_NE(font, nullptr);
    if (std::string(step.expect) == "new") {
      EXPECT_EQ(chain().size(), before + 1);
      EXPECT_EQ(chain().back(), font);
    } else {
      EXPECT_EQ(font, records.at(step.expect));
      EXPECT_EQ(chain().size(), before);
    }
    records[step.label] = font;
  }

  // Releases: counted down, the last one unlinks; a record no longer in the
  // chain and a foreign one are let be; what follows still finds its
  // records, and a request of the released font makes a new one.
  zolhost::SvgFontRecord* larger = records.at("larger");
  EXPECT_EQ(larger->use_count, 2);
  release(larger);
  release(larger);
  const auto held = chain();
  EXPECT_EQ(std::find(held.begin(), held.end(), larger), held.end());
  for (size_t k = 1; k < held.size(); ++k) EXPECT_EQ(held[k]->prev, held[k - 1]);
  release(larger);
  zolhost::SvgFontRecord stranger{};
  stranger.use_count = 1;
  release(&stranger);
  EXPECT_EQ(stranger.use_count, 1);
  EXPECT_EQ(request(by_name("DejaVu Sans", 120, 9, 3)), records.at("bold"));
  const size_t before = chain().size();
  EXPECT_NE(request(by_name("DejaVu Sans", 240)), nullptr);
  EXPECT_EQ(chain().size(), before + 1);
  close_document();
  EXPECT_TRUE(nothing_left());
}

INSTANTIATE_TEST_SUITE_P(Fonts, ManyFonts,
                         ::testing::Values(ChainCase{"few", 0, false}, ChainCase{"many", 24, false},
                                           ChainCase{"many, index refused", 24, true}),
                         [](const ::testing::TestParamInfo<ChainCase>& info) {
                           const ChainCase& p = info.param;
                           return std::string(p.padding == 0 ? "Few" : p.refuse_index ? "ManyIndexRefused" : "Many");
                         });

TEST_F(FontRecords, ALackOfMemoryForTheRecordStopsLaterRequests) {
  host().fail_any_allocation(1);
  int32_t status = 0;
  EXPECT_EQ(request_typeface("DejaVu Serif", 130, 9, 2, &status), nullptr);
  EXPECT_EQ(status, zolhost::kOutOfMemory);
  EXPECT_EQ(W->outcome.stored, zolhost::kOutOfMemory);
  EXPECT_EQ(request_typeface("DejaVu Sans", 120, 4, 1, &status), nullptr);
  EXPECT_EQ(status, zolhost::kOutOfMemory);
  EXPECT_EQ(chain().size(), 1u);
}

}  // namespace
}  // namespace zoltest

namespace zoltest {
namespace {

TEST_F(FontFixture, DescriptorCopiesOwnTheirNames) {
  zolhost::FontDescriptor source = zolhost::default_font_request();
  source.face_name = "Face";
  source.extra_name = "Extra";
  source.typeface_name = "Typeface";
  source.size = 333;
  source.host80 = 7;
  zolhost::FontDescriptor target{};
  target.face_name = zolpdsvg::copy_name(env()->pool, "old face", 8);
  target.typeface_name = zolpdsvg::copy_name(env()->pool, "old typeface", 12);
  ASSERT_EQ(zolpdsvg::copyfnt(env(), &source, &target), 0);
  EXPECT_STREQ(target.face_name, "Face");
  EXPECT_STREQ(target.extra_name, "Extra");
  EXPECT_STREQ(target.typeface_name, "Typeface");
  EXPECT_NE(target.face_name, source.face_name);
  EXPECT_EQ(target.size, 333);
  EXPECT_EQ(target.host80, 7);
  // The plain part and the face name only.
  source.face_name = nullptr;
  source.size = 444;
  ASSERT_EQ(zolpdsvg::copyfattr(env(), &source, &target), 0);
  EXPECT_EQ(target.face_name, nullptr);
  EXPECT_STREQ(target.typeface_name, "Typeface");
  EXPECT_EQ(target.size, 444);
  // No memory for a copy: the other copies are made, the status says so.
  source.face_name = "Face";
  host().fail_any_allocation(1);
  EXPECT_EQ(zolpdsvg::copyfnt(env(), &source, &target), zolhost::kOutOfMemory);
  EXPECT_EQ(target.typeface_name, nullptr);
  EXPECT_STREQ(target.extra_name, "Extra");
  EXPECT_STREQ(target.face_name, "Face");
  zolpdsvg::free_descriptor_names(env()->pool, &target);
  EXPECT_TRUE(pools_empty());
}

}  // namespace
}  // namespace zoltest
