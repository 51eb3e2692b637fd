// The default font record of a new document: from the printer's default
// font, or asking for "ZOL Monospace" when that cannot be had; failures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "binding/pool_memory.h"
#include "document/default_font.h"
#include "failure_sweep.h"
#include "fixtures.h"
#include "fonts/font_record.h"
#include "fonts/font_setup.h"

namespace zoltest {
namespace {

// A typeface whose key exists but holds no attributes, at 10.5 points.
const char kBareDefault[] =
    "[-CORE\\PRINTING\\PRINTERS\\SVG\\PRINTER SETUP\\FONTS]\n"
    "[CORE\\PRINTING\\FREETYPE\\FONTS\\<ttf> Bare\\CODE\\104]\nFile = \"/nonexistent/bare.ttf\"\n"
    "[CORE\\PRINTING\\PRINTERS\\SVG\\DEFAULT SETTINGS]\nFont Typeface = \"<ttf> Bare\"\nFont Size = 10.5\n";

std::string counted(const char* text, int16_t length) { return std::string(text, static_cast<size_t>(length)); }

class DefaultFontTest : public HostFixture {
 protected:
  DefaultFontTest() { mcn_main(host().anchor(), host().process_anchor()); }
  ~DefaultFontTest() override { release(); }

  // A new block and its default font record; the record's status.
  int32_t make() {
    dcb_ = zolpdsvg::alloc_record<zolpdsvg::SvgDCB>(env()->pool);
    EXPECT_NE(dcb_, nullptr);
    return make_record();
  }
  int32_t make_record() {
    zolpdsvg::CountedName printer{};
    printer.length = record()->device_name_length;
    std::memcpy(printer.text, record()->device_name, sizeof printer.text);
    return zolpdsvg::InitializeFontList(env(), dcb_, &printer);
  }
  void release() {
    if (dcb_ == nullptr) return;
    zolpdsvg::svg_free_fonts(record(), dcb_);
    zolpdsvg::free_block(env()->pool, dcb_);
    dcb_ = nullptr;
  }
  zolhost::SvgFontRecord* font() { return dcb_->default_font; }

  zolpdsvg::SvgDCB* dcb_ = nullptr;
};

TEST_F(DefaultFontTest, ThePrintersDefaultFont) {
  ASSERT_EQ(make(), 0);
  zolhost::SvgFontRecord* f = font();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(std::string(f->tag, 8), "svgFONTD");
  EXPECT_EQ(f->prev, nullptr);
  EXPECT_EQ(f->next, nullptr);
  EXPECT_EQ(f->env, env());
  EXPECT_EQ(f->use_count, 0);
  EXPECT_STREQ(f->request.typeface_name, "<ttf> DejaVu Sans Mono");
  EXPECT_STREQ(f->request.face_name, "<ttf> DejaVu Sans Mono");
  EXPECT_EQ(counted(f->typeface, f->typeface_len), "<ttf> DejaVu Sans Mono");
  EXPECT_EQ(counted(f->family_name, f->family_name_len), "<ttf> DejaVu Sans Mono");
  EXPECT_EQ(counted(f->format, f->format_len), "TrueType");
  EXPECT_EQ(f->size, 120);
  EXPECT_EQ(f->request.size, 120);
  EXPECT_EQ(f->request.family, zolhost::kFamilyCourier);
  EXPECT_EQ(f->request.charset_id, 1);
  EXPECT_EQ(f->request.style, 1);
  EXPECT_EQ(f->request.weight, 4);
  EXPECT_EQ(f->request.host44, 0);
  EXPECT_EQ(f->request.host48, 0);
  EXPECT_EQ(f->request.host52, 1);
  EXPECT_EQ(f->face, nullptr);  // the face comes with the opening's font set-up
  release();
  EXPECT_TRUE(pools_empty());
}

// The lookup fails after it has named the typeface and read the size: the
// record asks for "ZOL Monospace" and keeps the size; its format is the
// built-in family's (none here).
TEST_F(DefaultFontTest, AFailedLookupAsksForTheBuiltInFamily) {
  load_registry(kBareDefault);
  ASSERT_EQ(make(), 0);
  zolhost::SvgFontRecord* f = font();
  EXPECT_STREQ(f->request.typeface_name, "ZOL Monospace");
  EXPECT_EQ(counted(f->typeface, f->typeface_len), "ZOL Monospace");
  EXPECT_EQ(counted(f->family_name, f->family_name_len), "ZOL Monospace");
  EXPECT_EQ(f->size, 105);
  // The built-in family is no key of the printer's fonts.
  EXPECT_EQ(f->format_len, 0);
  EXPECT_EQ(f->use_count, 0);
  release();
  EXPECT_TRUE(pools_empty());
}

// Each allocation failing in turn: only the record's own failure fails;
// otherwise the record's two names agree with its request, whatever the
// lookup could make, and everything goes with the chain.
TEST_F(DefaultFontTest, EachAllocationFailing) {
  for (const char* registry : {"", kBareDefault}) {
    SCOPED_TRACE(registry);
    if (*registry != '\0') load_registry(registry);
    dcb_ = zolpdsvg::alloc_record<zolpdsvg::SvgDCB>(env()->pool);
    const int64_t before = host().total_allocations();
    ASSERT_EQ(make_record(), 0);
    const int64_t count = host().total_allocations() - before;
    release();
    for (FailureSweep sweep(FailureSweep::kAllocations, count); sweep.next();) {
      const int64_t k = sweep.n();
      SCOPED_TRACE(k);
      dcb_ = zolpdsvg::alloc_record<zolpdsvg::SvgDCB>(env()->pool);
      sweep.arm(host());
      const int32_t status = make_record();
      sweep.disarm();
      if (k == 1) {
        EXPECT_EQ(status, zolhost::kOutOfMemory);
        EXPECT_EQ(font(), nullptr);
      } else {
        ASSERT_EQ(status, 0);
        zolhost::SvgFontRecord* f = font();
        const std::string typeface = counted(f->typeface, f->typeface_len);
        EXPECT_EQ(typeface, counted(f->family_name, f->family_name_len));
        if (f->request.typeface_name != nullptr) {
          EXPECT_EQ(typeface, f->request.typeface_name);
        } else {
          EXPECT_TRUE(typeface.empty() || typeface == "ZOL Monospace") << typeface;
        }
      }
      release();
      EXPECT_TRUE(pools_empty());
    }
  }
}

}  // namespace
}  // namespace zoltest
