// Drawing calls written as words, replayed through the two entry vectors:
// the module's own tables (unit tests) or the loaded module's (whole
// documents). One call a clause, clauses separated by ";":
//   move x y | draw x y | dot x y | line x1 y1 x2 y2
//   rect x y w h fill | arc x y rx ry a1 a2 code | pie x y rx ry a1 a2
//   define NAME RRGGBB        a colour of the device's colour list
//   color NAME                the current colour ("ink": the opening's own)
//   style width style cap join
//   make NAME points|lines ELEMENTS   "x,y" points, "x1,y1,x2,y2" lines,
//                             "|" ends a run (built through the
//                             user-aggregate vector)
//   agg NAME x y code         the aggregate entry at an offset
//   rewrite NAME code         the aggregate's elements copied in again and
//                             drawn at (0, 0)
//   page                      the end of the page
// Every call must answer 0. Words the player does not know go to the
// fixture's own steps.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/aggregates.h"
#include "host/colors.h"
#include "host/module.h"
#include "draw/user_aggregates.h"

namespace zoltest {

class DrawingCalls {
 public:
  using Extra = std::function<bool(const std::string& word, std::istringstream& args)>;

  DrawingCalls(const zolhost::DeviceEntryVector& dev, const zolhost::UserAggregateVector& agg,
               zolhost::DeviceHandle* handle, Extra extra = nullptr)
      : dev_(dev), agg_(agg), h_(handle), extra_(std::move(extra)) {}
  ~DrawingCalls() { EXPECT_TRUE(objects_.empty()) << "free the aggregates before the document ends"; }

  // Replays the calls.
  void run(const std::string& script) {
    if (colors_.count("ink") == 0) colors_["ink"] = dev_.yugstat(h_)->color;
    std::istringstream calls(script);
    std::string clause;
    while (std::getline(calls, clause, ';')) {
      std::istringstream args(clause);
      std::string word;
      if (!(args >> word)) continue;
      SCOPED_TRACE(clause);
      EXPECT_EQ(call(word, args), 0);
    }
  }

  // The aggregate named so.
  zolhost::AggregateObject* aggregate(const std::string& name) { return named_.at(name); }

  // Releases every aggregate made.
  void free_all() {
    for (zolhost::AggregateObject& o : objects_) {
      if (o.aggregate != nullptr) {
        EXPECT_EQ(agg_.yugufagg(&o), 0);
      }
    }
    objects_.clear();
    named_.clear();
  }

 private:
  int32_t call(const std::string& word, std::istringstream& a) {
    auto n = [&] {
      int64_t v = 0;
      EXPECT_TRUE(static_cast<bool>(a >> v)) << "a number is missing";
      return static_cast<int32_t>(v);
    };
    if (word == "move") { const int32_t x = n(); return dev_.yugmove(h_, x, n()); }
    if (word == "draw") { const int32_t x = n(); return dev_.yugdraw(h_, x, n()); }
    if (word == "dot") { const int32_t x = n(); return dev_.yugdot(h_, x, n()); }
    if (word == "line") {
      const int32_t x1 = n(), y1 = n(), x2 = n();
      return dev_.yugline(h_, x1, y1, x2, n());
    }
    if (word == "rect") {
      const int32_t x = n(), y = n(), w = n(), hh = n();
      return dev_.yugrect(h_, x, y, w, hh, n());
    }
    if (word == "arc") {
      const int32_t x = n(), y = n(), rx = n(), ry = n(), a1 = n(), a2 = n();
      return dev_.yugarc(h_, x, y, rx, ry, a1, a2, n());
    }
    if (word == "pie") {
      const int32_t x = n(), y = n(), rx = n(), ry = n(), a1 = n();
      return dev_.yugpie(h_, x, y, rx, ry, a1, n());
    }
    if (word == "define") {
      std::string name, rgb;
      a >> name >> rgb;
      const unsigned long v = std::stoul(rgb, nullptr, 16);
      zolhost::ColorItem item{};
      item.handle = -1;
      item.red = static_cast<uint16_t>((v >> 16 & 0xFF) * 0x101);
      item.green = static_cast<uint16_t>((v >> 8 & 0xFF) * 0x101);
      item.blue = static_cast<uint16_t>((v & 0xFF) * 0x101);
      const int32_t status = dev_.yugdlcl(h_, &item, 1);
      colors_[name] = item.handle;
      return status;
    }
    if (word == "color") {
      std::string name;
      a >> name;
      return dev_.yugsclr(h_, colors_.at(name));
    }
    if (word == "style") {
      const int32_t w = n(), s = n(), c = n();
      return dev_.yugstyl(h_, w, s, c, n());
    }
    if (word == "make") return make(a);
    if (word == "agg") {
      std::string name;
      a >> name;
      const int32_t x = n(), y = n();
      return dev_.yugdagg(h_, x, y, named_.at(name), n());
    }
    if (word == "rewrite") {
      std::string name;
      a >> name;
      zolhost::AggregateObject* o = named_.at(name);
      const auto* record = static_cast<const zolpdsvg::UserAggregate*>(o->aggregate);
      const auto* elements = static_cast<const char*>(record->elements);
      const std::vector<char> copy(elements, elements + static_cast<size_t>(record->element_size) * record->count);
      return dev_.yugudwag(h_, o, copy.data(), record->count, n(), 0);
    }
    if (word == "page") {
      dev_.yugflsh(h_);
      return 0;
    }
    if (extra_ && extra_(word, a)) return 0;
    ADD_FAILURE() << "no such call: " << word;
    return -1;
  }

  int32_t make(std::istringstream& a) {
    std::string name, kind;
    a >> name >> kind;
    const int32_t type = kind == "points" ? 0 : 1;
    objects_.push_back(zolhost::make_aggregate_object(h_->device_record, &agg_));
    zolhost::AggregateObject* o = &objects_.back();
    named_[name] = o;
    int32_t status = dev_.yugudbag(h_, o, 2, type);
    std::string element;
    while (status == 0 && a >> element) {
      if (element == "|") {
        status = agg_.yuguenda(o);
        continue;
      }
      int v[4] = {0, 0, 0, 0};
      std::sscanf(element.c_str(), "%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3]);
      status = type == 0 ? agg_.yuguapnt(o, v[0], v[1]) : agg_.yugualin(o, v[0], v[1], v[2], v[3]);
    }
    return status;
  }

  const zolhost::DeviceEntryVector& dev_;
  const zolhost::UserAggregateVector& agg_;
  zolhost::DeviceHandle* h_;
  Extra extra_;
  std::map<std::string, int64_t> colors_;
  std::deque<zolhost::AggregateObject> objects_;
  std::map<std::string, zolhost::AggregateObject*> named_;
};

// Expands the shorthands of expected texts:
//   $S  a path ended with the opening's stroke declarations
//   $F  an element ended with the opening's solid fill declarations
//   $E  an element whose style is written, ended: "\"/>" CR LF
//   $G  the end of an aggregate's group
//   $N  CR LF
inline std::string expand(const std::string& text) {
  static const std::map<char, std::string> kShort = {
      {'S', "\" style=\"stroke: #000000; stroke-width: 1; fill: none; \"/>\r\n"},
      {'F', "\" style=\"fill: #000000; stroke: #000000; fill-rule: evenodd; \"/>\r\n"},
      {'E', "\"/>\r\n"},
      {'G', "</g>\r\n"},
      {'N', "\r\n"},
  };
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '$' && i + 1 < text.size() && kShort.count(text[i + 1]) != 0) {
      out += kShort.at(text[++i]);
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace zoltest
