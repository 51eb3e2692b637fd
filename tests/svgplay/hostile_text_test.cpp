// Hostile host text in every channel the driver writes into a document:
// quotes, markup characters, the end of a character data section, control
// bytes, bytes that are no UTF-8, a 64 KiB text. Whatever the text, the
// document is well-formed and its path data sound, and what svgplay says
// about it shows no byte of it raw.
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
#include "svgplay_support.h"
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

// The first line of `text` that holds a control byte (but its line end),
// as it stands; empty when there is none.
std::string raw_bytes(const std::string& text) {
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n') start = i + 1;
    else if (c < 0x20 || c == 0x7F) return text.substr(start, text.find('\n', i) - start);
  }
  return "";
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
  // A hot-spot area names a page by its first 8 bytes.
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
      char* said = nullptr;
      size_t said_size = 0;
      std::FILE* messages = open_memstream(&said, &said_size);
      ASSERT_NE(messages, nullptr);
      zolhost::Host host;
      const int status = svgplay::play(host, script, options, messages, messages);
      std::fclose(messages);
      const std::string lines(said, said_size);
      std::free(said);
      EXPECT_EQ(raw_bytes(lines), "") << lines;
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

// Each path by which outside text reaches a message of svgplay, with each
// kind of byte: the message shows control bytes escaped, keeps UTF-8 text
// as it is, and a NUL cuts nothing.
TEST(HostileText, MessagesShowControlBytesEscaped) {
  using namespace std::string_literals;
  struct Input {
    const char* name;
    std::string bytes;
    std::string shown;
  };
  const Input inputs[] = {
      {"ESC and BEL", "\x1B[31mRED\x07", "\\x1B[31mRED\\x07"},
      {"NUL", "a\0b"s, "a\\0b"},
      {"CR", "a\rb", "a\\x0Db"},
      {"DEL", "a\x7F" "b", "a\\x7Fb"},
      {"valid UTF-8", "caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},
      {"a backslash before what reads as an escape", "a\\x1B", "a\\\\x1B"},
  };
  const std::string& known = svgtest::kKnownTypefaces;
  for (const Input& input : inputs) {
    SCOPED_TRACE(input.name);
    const zoltest::TempFolder temp("zolmessages");
    const std::string& folder = temp.path();
    zoltest::write_file(folder + "/s.play", "open\nclose\n");

    // A registry value that is no value.
    zoltest::write_file(folder + "/r.reg", "[A]\nX = 12" + input.bytes + "\n");
    zoltest::ProgramRun run = svgtest::run_svgplay({"s.play", "--registry", "r.reg"}, folder);
    EXPECT_EQ(run.status, svgplay::kExitScriptError);
    EXPECT_EQ(run.err, "svgplay: r.reg:2: \"12" + input.shown + "\" is not an integer, a real number or a quoted text\n");

    // A protocol's padding of more than one byte, refused before the replay
    // with its value.
    zoltest::write_file(folder + "/p.reg", "[CORE\\PRINTING\\PROTOCOLS\\None]\nPadding = " + quoted(input.bytes) + "\n");
    run = svgtest::run_svgplay({"s.play", "--registry", "p.reg"}, folder);
    EXPECT_EQ(run.status, svgplay::kExitScriptError);
    EXPECT_EQ(run.err, "svgplay: [CORE\\PRINTING\\PROTOCOLS\\None] Padding = \"" + input.shown +
                           "\": the driver reads one byte there, which cannot hold " +
                           std::to_string(input.bytes.size()) + " (0 to 255, or a text of one character)\n");

    // A typeface the registry does not know.
    zoltest::write_file(folder + "/t.play", std::string("open\npage\nfont f typeface=") + quoted(input.bytes) + "\nclose\n");
    run = svgtest::run_svgplay({"t.play", "-o", "t.svg"}, folder);
    EXPECT_EQ(run.status, svgplay::kExitDriverFailure);
    EXPECT_EQ(run.err,
              "t.play:3:1: font answered 0x8001B002: no such registry key or value (the last one looked for: key "
              "CORE\\PRINTING\\ALIAS\\FONTS\\SVG); the registry knows no typeface '" + input.shown + "': use one of " +
                  known + " (or leave typeface out for the default font; a face of the font engine, '<ttf> NAME', "
                          "is found by its NAME alone too)\n");

    // A script value that is not what its argument takes.
    zoltest::write_file(folder + "/v.play", std::string("open\nline-style width=") + quoted(input.bytes) + "\nclose\n");
    run = svgtest::run_svgplay({"v.play"}, folder);
    EXPECT_EQ(run.status, svgplay::kExitScriptError);
    EXPECT_EQ(run.err, "v.play:2:18: expected an integer for 'width', found '" + input.shown + "'\n");

    // The output's name, in svgplay's report and in the driver's message
    // (a NUL cannot be part of a name).
    if (input.bytes.find('\0') != std::string::npos) continue;
    zoltest::write_file(folder + "/d.play", "open\npage\nline 0 0 10 10\nclose\n");
    run = svgtest::run_svgplay({"d.play", "-o", "o" + input.bytes + ".svg"}, folder);
    EXPECT_EQ(run.status, svgplay::kExitOk) << run.err;
    const std::string svg = zoltest::read_file(folder + "/o" + input.bytes + ".svg");
    EXPECT_EQ(zoltest::svg_error(svg), "");
    const std::string shown_path = folder + "/o" + input.shown + ".svg";
    EXPECT_EQ(run.out, "svgplay: wrote " + shown_path + " (" + std::to_string(svg.size()) + " bytes)\n");
    EXPECT_EQ(run.err, "NOTE: 1 record was written to the file " + shown_path + ".\n");
  }
}

}  // namespace
