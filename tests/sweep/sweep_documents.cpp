// The sweep's documents. One script reaches every call svgplay knows (the
// sweep checks that no call is missing); the settings replay it, or a
// document sized for what the setting exercises, under each way the driver
// writes a document.
#include "sweep_documents.h"

namespace zoltest {

namespace {

// Every call, in one document of two pages: colours, the small device
// entries, primitives, fonts and text, aggregates, images, links and
// tooltips. It frees every object it makes, as a host does.
const char kEveryCall[] = R"(open
geometry 1 2 3 4
origin 0 0
device-info
device-status
page name=First description="The first page\rof two"
define-color orange FF8000
define-color deep 123456789ABC private=yes
modify-color deep 000080
query-color orange
list-colors
free-color-list
background orange
color deep
mode 3
line-style 3 dashed round bevel
clip
dot 5 5
move 10 10
draw 50 20
line 0 0 639 479
rect 10 10 100 50 fill=50
rect 10 70 100 50 -3
arc 100 100 30 20 0 270
pie 200 100 30 30 45 135
font body typeface="DejaVu Sans" size=120
font head typeface="DejaVu Sans Bold" size=24 dots=yes weight=bold style=italic angle=90 rotation=-45.5
use-font head
font-info head
font-attributes codes="0 1 2 3 16 -1 19" font=head
char-metrics "é" font=body
text-extent "Hello, world" font=body
text-box "Hello" font=head
text 20 40 "Caf\xC3\xA9 \"quoted\" <&> \\ back"
use-font body
text 20 80 "Second line"
font-table all
free-font-table all
release-font head
aggregate poly kind=points capacity=4
add-point poly 10 10
add-point poly 40 10
add-point poly 40 40
end-run poly
add-arc poly 100 100 30 30 0 270
aggregate-box poly
draw-aggregate poly x=5 y=5 code=1
aggregate segs kind=lines capacity=1
add-line segs 0 0 10 10
add-line segs 10 10 20 0
draw-aggregate segs
aggregate boxes kind=boxes
add-box boxes 0 0 5 5
draw-aggregate boxes
aggregate arcs kind=arcs
add-arc arcs 50 50 10 20 45 90
draw-aggregate arcs
make-aggregate made kind=lines values="0,0,10,10 10,10,20,20"
join-aggregates joined poly made
rewrite-aggregate segs values=1,1,2,2 code=0
draw-aggregate joined
free-aggregate joined
free-aggregate poly
free-aggregate segs
free-aggregate boxes
free-aggregate arcs
free-aggregate made
link page=First points=10,10,50,50 href="https://example.org/a?b=1&c=2" target=_blank
tooltip page=First points="1,1 9,9" title="Tip\rtwo lines" shape=rect
end-page
page name=Second
pixel-copy 0 0 8 8
no-op
host-rebi
host-scmp
host-rdim
define-color ink 102030
define-color paper FFFFFF
image chip width=2 pixels="FF0000 00FF00 0000FF FFFFFF"
image mapped width=3 palette=ink,paper pixels="0 1 0 1 0 1"
image-size chip 16 16
begin-image chip
draw-image chip 10 10 16 16 source-x=1 source-y=1
draw-image mapped 40 10 6 4
release-image chip
link page=Second points="0,0 5,0 5,5" title="it's fine" alt='x'
end-page
release-color deep
release-color orange
close
)";

// A short document of text, shapes and a link: for the settings whose cost
// is in every record (small records, a framed protocol).
const char kShort[] = R"(open
page name=Only description="One page"
define-color ink 204080
color ink
rect 10 10 100 50 fill=solid
line 0 0 200 100
font body typeface="DejaVu Sans" size=14
use-font body
text 20 40 "Records & frames <here>"
link page=Only points=10,10,50,50 href="https://example.org/?a=1&b=2"
end-page
close
)";

// Three pages for the paging and index options.
const char kPages[] = R"(open
page name=One description="First"
define-color ink 336699
color ink
rect 10 10 100 50 fill=solid
font body typeface="DejaVu Sans" size=14
use-font body
text 20 40 "Page one"
tooltip page=One points="10,10 110,60" title="A box\rtwo lines"
end-page
page name=Two
pie 200 100 30 30 45 135
text 20 40 "Page two"
end-page
page name=Three
arc 100 100 30 20 0 270
end-page
close
)";

// A document large enough that the buffer a compressed document is built in
// must grow several times.
std::string large_document() {
  std::string script = "open\npage name=Big\ndefine-color ink 336699\ncolor ink\n";
  for (int i = 0; i < 1500; ++i) {
    script += "rect " + std::to_string(i % 700) + " " + std::to_string((i * 7) % 900) + " 30 20 fill=solid\n";
    script += "line " + std::to_string(i % 500) + " 0 " + std::to_string(i % 300) + " 900\n";
  }
  return script + "end-page\nclose\n";
}

const char kAdvanced[] = "[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]\n";
const char kGzip[] = "Compression Enabled = \"ALWAYS\"\nCompression Method = \"DEFLATE\"\n";

}  // namespace

const std::vector<SweepSetting>& sweep_settings() {
  static const std::vector<SweepSetting> settings = {
      {"plain", std::string(kAdvanced) + "Tooltips = 1\n", {}, kEveryCall, SweepSetting::kText},
      {"gzip", std::string(kAdvanced) + "Tooltips = 1\n" + kGzip, {}, kEveryCall, SweepSetting::kCompressed},
      {"zlib", std::string(kAdvanced) + "Tooltips = 1\n" + kGzip + "Compression Header = \"ZLIB\"\n", {}, kEveryCall,
       SweepSetting::kCompressed},
      {"small records", std::string(kAdvanced) + "Buffer Size = 96\n", {}, kShort, SweepSetting::kText},
      {"framed protocol",
       "[CORE\\PRINTING\\PRINTERS\\SVG\\PRINTER SETUP\\OUTPUT]\nProtocol = \"FRAMED\"\n"
       "[CORE\\PRINTING\\PROTOCOLS\\FRAMED]\nFile Start = \"" + std::string(kFrameFileStart) + "\"\nFile End = \"" +
           kFrameFileEnd + "\"\n"
       "Buffer Start = \"[\"\nBuffer End = \"]\"\nLength Size = 2\nData Encoding = 1\n" +
           std::string(kAdvanced) + "Buffer Size = 200\n",
       {},
       kShort,
       SweepSetting::kFramed},
      // The DTD and every option of the document with its pages, buttons and
      // index page, embedded fonts and tooltips.
      {"dtd, buttons, fonts",
       std::string(kAdvanced) +
           "DTD = 1\nclipPath = 1\nVersion = \"SVG 1.1\"\nFont Embedding = \"ALWAYS\"\n"
           "Horiz-adv-x Factor = 2\nGlyph Outline Factor = 72\nTooltips = 1\n"
           "Tooltip font-family = \"DejaVu Sans\"\nTooltip font-size = 11\nTooltip opacity = 0.75\n"
           "Text stroke-width = 0.5\nControl Buttons = \"ALWAYS\"\nIndex View = \"LIST\"\n",
       {},
       kPages,
       SweepSetting::kText},
      // The options that exclude the buttons: transparency, animation, the
      // overlaid layout, compression asked of the host's options.
      {"overlaid, transparent",
       std::string(kAdvanced) +
           "Version = \"SVG Tiny 1.2\"\nTransparency = 1\nAnimation = 1\nPage Layout = \"OVERLAYED\"\n"
           "Index View = \"THUMBNAILS\"\nControl Buttons = \"OPTION\"\nCompression Enabled = \"OPTION\"\n"
           "Compression Method = \"DEFLATE\"\nCompression Header = \"ZLIB\"\n",
       {{4481, "1"}, {4483, "6"}, {4530, "0"}},
       kPages,
       SweepSetting::kCompressed},
      {"large gzip", std::string(kAdvanced) + kGzip, {}, large_document(), SweepSetting::kCompressed},
  };
  return settings;
}

}  // namespace zoltest
