// The stroke and fill style declarations.
#include "writer/styles.h"

#include <climits>

#include "writer/text_sink.h"

namespace zolpdsvg {

namespace {

// The hatch references of the fill values -1 to -15, in that order.
constexpr const char* kHatchReferences[] = {
    "url(#r1", "url(#r2", "url(#r3", "url(#r4", "url(#r5",  //  -1 ..  -5
    "url(#l1", "url(#l2", "url(#l3", "url(#l4", "url(#l5",  //  -6 .. -10
    "url(#x1", "url(#x2", "url(#x3", "url(#x4", "url(#x5",  // -11 .. -15
};
constexpr int32_t kHatchKinds = 15;

}  // namespace

const char* hatch_reference(int32_t fill) {
  if (fill <= -1 && fill >= -kHatchKinds) return kHatchReferences[-fill - 1];
  return kHatchReferences[10];
}

void svg_strokestyle(SvgWriter* W) {
  {
    RunCursor run(W);
    stroke_parts(W, run);
    run.end();
  }
  W->element.style_open = 1;
}

void svg_fillstyle(SvgWriter* W) {
  {
    RunCursor run(W);
    fill_parts(W, run);
    run.end();
  }
  W->element.fill_pending = 0;
  W->element.style_open = 1;
}

}  // namespace zolpdsvg
