// Hostile host text in every channel the driver writes into a document:
// quotes, markup characters, the end of a character data section, control
// bytes, bytes that are no UTF-8, a 64 KiB text. Whatever the text, the
// document is well-formed and its path data sound.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "player.h"
#include "zolhost.h"
#include "script.h"
#include "svg_check.h"
#include "temp_folder.h"

namespace {

struct Payload {
  const char* name;
  std::string bytes;
};

std::vector<Payload> payloads() {
  std::vector<Payload> list = {
      {"quotes", "it's \"quoted\" `and` 'both'\" ''\"\""},
      {"markup", "<b>&amp; & &#0; &nosuch; <![CDATA[x]]> </g></svg><!-- -->"},
      {"section end", "]]> ]]]]> ]]>]]> ]]"},
      {"control bytes", "a\x01\x02\x07\x08\x0b\x0c\x1b\x1f\x7f tab\tlf\ncr\rz"},
      {"invalid UTF-8", "\xC3\x28 \xA0\xA1 \xE2\x28\xA1 \xF0\x28\x8C\xBC \xED\xA0\x80 \xEF\xBF\xBE \xFF\xFE \xC0\xAF \xC3"},
      {"script", "</script><script>alert(1)</script>'); alert(\"x\"); // \\"},
  };
  std::string big;
  while (big.size() < 65536)
    for (const Payload& p : list) big += p.bytes;
  big.resize(65536);
  list.push_back({"64 KiB", big});
  return list;
}

// Script (and registry) text for any bytes: everything but letters, digits
// and blanks as \xHH escapes, in double quotes.
std::string quoted(const std::string& bytes) {
  std::string out = "\"";
  for (const unsigned char c : bytes) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out + "\"";
}

// A name a file may have: the bytes without '/' and NUL, at most 200 of them.
std::string file_name(const std::string& bytes) {
  std::string name;
  for (const char c : bytes)
    if (c != '/' && c != '\0' && name.size() < 200) name += c;
  return name;
}

// One channel: how the payload reaches the driver (as much of it as the
// host's record for it holds: a page's name and description have rooms of
// their own).
struct Channel {
  const char* name;
  // The call script for payload `p`.
  std::string (*script)(const std::string& p);
  // Values of the printer's "ADVANCED" key.
  std::string (*registry)(const std::string& p);
  // Numbered host options.
  std::vector<std::pair<int32_t, std::string>> (*options)(const std::string& p);
  bool name_output = false;  // the payload names the output file
  size_t room = std::string::npos;  // the most the host's record holds
  bool refusable = false;  // the driver may refuse the call (a font it cannot find)
};

const char kAdvanced[] = "[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]\n";

std::string no_registry(const std::string&) { return ""; }
std::vector<std::pair<int32_t, std::string>> no_options(const std::string&) { return {}; }

// Two pages with a link, a tooltip (an area with a title and no link) and a
// text on the first: the document every channel is written into.
std::string document(const std::string& page_name, const std::string& description, const std::string& text,
                     const std::string& link, const std::string& tooltip, const std::string& typeface) {
  // A hot-spot area names its page in at most 8 characters.
  const std::string area_page = page_name.size() <= 8 ? page_name : "First";
  return "open\npage name=" + page_name + " description=" + description +
         "\nfont f typeface=" + typeface + " size=14\nuse-font f\ntext 20 40 " + text +
         "\nrect 10 10 100 50 fill=solid\nlink page=" + area_page + " points=10,10,50,50 " + link +
         "\nlink page=" + area_page + " points=\"1,1 9,9\" " + tooltip +
         "\nend-page\npage name=Second\nline 0 0 10 10\nend-page\nclose\n";
}
std::string plain_document() {
  return document("First", "\"A page\"", "\"text\"", "attributes=\"HREF='x'\"", "attributes=\"TITLE='tip'\"", "\"DejaVu Sans\"");
}

const Channel kChannels[] = {
    {"text",
     [](const std::string& p) {
       return document("First", "\"A page\"", quoted(p), "attributes=\"HREF='x'\"", "attributes=\"TITLE='tip'\"", "\"DejaVu Sans\"");
     },
     no_registry, no_options},
    {"title", [](const std::string&) { return plain_document(); }, no_registry,
     [](const std::string& p) { return std::vector<std::pair<int32_t, std::string>>{{4508, p}}; }},
    {"page name",
     [](const std::string& p) {
       return document(quoted(p), "\"A page\"", "\"text\"", "attributes=\"HREF='x'\"", "attributes=\"TITLE='tip'\"", "\"DejaVu Sans\"");
     },
     no_registry, no_options, false, 256},
    {"page description",
     [](const std::string& p) {
       return document("First", quoted(p), "\"text\"", "attributes=\"HREF='x'\"", "attributes=\"TITLE='tip'\"", "\"DejaVu Sans\"");
     },
     no_registry, no_options, false, 2048},
    // A hot spot of the link-area data set holds at most 1024 bytes of
    // attribute text; one of the picture's output data area has no bound.
    {"link attributes",
     [](const std::string& p) {
       return document("First", "\"A page\"", "\"text\"",
                       "attributes=" + quoted("HREF=\"" + p + "\" TITLE='" + p + "' ALT=" + p),
                       "attributes=\"TITLE='tip'\"", "\"DejaVu Sans\"");
     },
     no_registry, no_options, false, 300},
    {"tooltip attributes",
     [](const std::string& p) {
       return document("First", "\"A page\"", "\"text\"", "attributes=\"HREF='x'\"",
                       "attributes=" + quoted("TITLE=\"" + p + "\" ALT='" + p + "'"), "\"DejaVu Sans\"");
     },
     no_registry, no_options, false, 500},
    {"output data area link",
     [](const std::string& p) {
       return document("First", "\"A page\"", "\"text\"",
                       "list=yes attributes=" + quoted("HREF=\"" + p + "\" TITLE='" + p + "' ALT=" + p),
                       "attributes=\"TITLE='tip'\"", "\"DejaVu Sans\"");
     },
     no_registry, no_options},
    {"output data area tooltip",
     [](const std::string& p) {
       return document("First", "\"A page\"", "\"text\"", "attributes=\"HREF='x'\"",
                       "list=yes attributes=" + quoted("TITLE=\"" + p + "\" ALT='" + p + "'"), "\"DejaVu Sans\"");
     },
     no_registry, no_options},
    {"font family",
     [](const std::string& p) {
       return document("First", "\"A page\"", "\"text\"", "attributes=\"HREF='x'\"", "attributes=\"TITLE='tip'\"", quoted(p));
     },
     [](const std::string&) { return std::string("Font Embedding = \"ALWAYS\"\n"); }, no_options, false,
     std::string::npos, true},
    {"option values", [](const std::string&) { return plain_document(); },
     [](const std::string& p) {
       return "Tooltip font-family = " + quoted(p) + "\nVersion = " + quoted(p) +
              "\nIndex View = " + quoted(p) + "\n";
     },
     [](const std::string& p) {
       std::vector<std::pair<int32_t, std::string>> options;
       for (int32_t option = 4509; option <= 4514; ++option) options.emplace_back(option, p);
       return options;
     }},
    // The output file's name reaches the document as the index page's title
    // (two pages with the control buttons have an index page).
    {"file name", [](const std::string&) { return plain_document(); },
     [](const std::string&) { return std::string("Control Buttons = \"ALWAYS\"\n"); }, no_options, true},
};

// Every channel with every payload: the document is delivered and sound.
TEST(HostileText, EveryChannelStaysWellFormed) {
  zoltest::TempFolder temp_("zolhostile");
  const std::vector<Payload> list = payloads();
  int documents = 0;
  int sound = 0;
  for (const Channel& channel : kChannels) {
    for (const Payload& payload : list) {
      SCOPED_TRACE(testing::Message() << channel.name << ", " << payload.name);
      const std::string bytes = payload.bytes.substr(0, channel.room);
      const std::string text = channel.script(bytes);
      svgplay::Script script;
      svgplay::ScriptError error;
      ASSERT_TRUE(svgplay::parse_script(text, "hostile.play", &script, &error))
          << svgplay::format_error("hostile.play", error);
      svgplay::PlayOptions options;
      options.keep_going = true;  // a call the driver refuses leaves the rest to write
      options.output = temp_.file(channel.name_output ? file_name(bytes) + ".svg" : "out.svg");
      // The hot spots are written ("Tooltips"), with the channel's values.
      options.registries.push_back(temp_.file("hostile.reg"));
      zoltest::write_file(options.registries.back(),
                          std::string(kAdvanced) + "Tooltips = 1\n" + channel.registry(bytes));
      options.options = channel.options(bytes);
      std::FILE* quiet = std::fopen("/dev/null", "w");
      zolhost::Host host;
      const int status = svgplay::play(host, script, options, quiet, quiet);
      std::fclose(quiet);
      ++documents;
      if (!channel.refusable) {
        EXPECT_EQ(status, svgplay::kExitOk);
      }
      const std::string svg = zoltest::read_file(options.output);
      const std::string problem = zoltest::svg_error(svg);
      EXPECT_EQ(problem, "");
      EXPECT_FALSE(svg.empty());
      if (problem.empty() && !svg.empty()) ++sound;
      if (channel.name_output) {
        EXPECT_NE(svg.find(">SVG Index for "), std::string::npos) << "the index page names the file";
      }
      std::filesystem::remove(options.output);
    }
  }
  std::printf("hostile host text: %d of %d documents well-formed\n", sound, documents);
  EXPECT_EQ(sound, documents);
}

}  // namespace
