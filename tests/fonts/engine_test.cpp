// The font engine on host services: the library and its faces through the
// font registry and the host's files, engine messages, embedding, and every
// allocation failing in turn.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "binding/host_calls.h"
#include "case_names.h"
#include "font_fixture.h"
#include "fonts/glyph_cache.h"
#include "host_options.h"
#include "fonts/engine_codes.h"

#include FT_FONT_FORMATS_H

namespace zoltest {
namespace {

using zolhost::kFontEngine;
using zolhost::kOutOfMemory;

// The engine-font keys of the test faces.
std::string test_fonts() {
  // The two Hei keys name one collection file and differ only in the face index, 0 and 1, so they
  // must open as two different families.
  return font_key("<ttf> Sans", kDejaVuSans) + font_key("<at1> Nimbus", kNimbusSans) +
         font_key("<ttf> Hei", kMicroHei, 0) + font_key("<ttf> Hei Mono", kMicroHei, 1);
}

class FontEngine : public FontFixture {
 protected:
  // The registry is filled before a test body runs. A test that calls load_registry again adds to
  // these keys: BadFaces loads five more and still opens "<ttf> Sans" afterwards.
  FontEngine() { load_registry(test_fonts()); }
};

// ------------------------------------------------------- library and faces

TEST_F(FontEngine, OpensOnItsOwnPoolAndClosesWithNothingLeft) {
  zolpdsvg::FontEngine* engine = open_engine();
  ASSERT_NE(engine, nullptr);
  ASSERT_NE(engine->library, nullptr);
  EXPECT_EQ(engine->task, env());
  ASSERT_EQ(host().named_pools().size(), 1u);
  EXPECT_EQ(host().named_pools().front()->name(), "FTMEMORY");
  // A live engine must hold blocks in its own pool. This and the pools_empty check below show that
  // the checks after the close are not met merely because nothing was ever allocated.
  EXPECT_GT(host().named_pools().front()->live_blocks(), 3);
  EXPECT_FALSE(pools_empty());
  EXPECT_NE(record()->font_transcoder, nullptr);  // UTF-8 host text -> engine codes
  close_engine(engine);
  EXPECT_TRUE(nothing_left());
  EXPECT_TRUE(held_messages().empty());
}

TEST_F(FontEngine, EitherSlotMayBeLeftOut) {
  zolpdsvg::FontEngine* engine = nullptr;
  // A null transcoder slot asks for the engine alone, so the count of open transcoders must stay
  // at zero.
  EXPECT_EQ(zolpdsvg::yugftopen(env(), nullptr, &engine), 0);
  EXPECT_EQ(zolhost::open_transcoder_count(host()), 0);
  // The close takes the same two parts as the opening, and a null stands for the part that was not
  // made.
  zolpdsvg::yugftclose(nullptr, engine);
  EXPECT_EQ(zolpdsvg::yugftopen(env(), &record()->font_transcoder, nullptr), 0);
  // With no engine slot there must be no engine pool either, not just no engine handed back.
  EXPECT_TRUE(host().named_pools().empty());
  zolpdsvg::yugftclose(record()->font_transcoder, nullptr);
  EXPECT_TRUE(nothing_left());
}

TEST_F(FontEngine, MakesNoTranscoderWhenTheHostTextIsEngineCodes) {
  host().set_session_encoding(zolhost::kEncodingEngineUnits);
  // This pointer is no converter and must never be used as one. It is a recognisable value: if the
  // opening wrote to the slot, or cleared it, the comparison below would show it.
  auto* kept = reinterpret_cast<zolhost::Converter*>(&host());
  record()->font_transcoder = kept;
  EXPECT_EQ(zolpdsvg::yugftopen(env(), &record()->font_transcoder, nullptr), 0);
  EXPECT_EQ(record()->font_transcoder, kept);
  EXPECT_EQ(zolhost::open_transcoder_count(host()), 0);
}

TEST_F(FontEngine, WithoutAKernelHandleTheEngineFailsWithAMessage) {
  host().drop_kernel_handle();
  mcn_main(host().anchor(), host().process_anchor());
  // The engine starts as a non-null pointer to something else, so the null found below proves that
  // the failed opening cleared the caller's slot.
  zolpdsvg::FontEngine* engine = reinterpret_cast<zolpdsvg::FontEngine*>(&host());
  // The engine tells of memory it could not have; the opening answers it so.
  EXPECT_EQ(zolpdsvg::yugftopen(env(), &record()->font_transcoder, &engine), zolhost::kOutOfMemory);
  EXPECT_EQ(engine, nullptr);
  EXPECT_EQ(record()->font_transcoder, nullptr);  // not made after the failure
  // The whole list is compared, so a second message about the same failure would fail the test as
  // well.
  EXPECT_EQ(held_messages(), std::vector<std::string>{"ERROR: The font engine routine FT_Init_FreeType failed: out of memory."});
  EXPECT_TRUE(nothing_left());
}

struct FaceCase {
  const char* name;
  const char* typeface;     // as the caller names it
  const char* key;          // the engine-font key it maps to
  const char* family;
  const char* format;
  // Counts the faces in the file, not those opened, so both rows of the collection expect 2.
  long num_faces;
};

class FaceFormats : public FontEngine, public ::testing::WithParamInterface<FaceCase> {};

TEST_P(FaceFormats, OpenThroughTheHostFilesAndCloseWithNothingLeft) {
  const FaceCase& c = GetParam();
  zolpdsvg::FontEngine* engine = open_engine();
  // The name record goes both ways: it brings in the typeface and takes back the key. For "Sans"
  // the length goes in as 4 and comes back as 10, for "<ttf> Sans", so the text is compared by its
  // new length and not by the caller's string.
  zolpdsvg::CountedName name{};
  name.length = static_cast<int16_t>(std::strlen(c.typeface));
  std::memcpy(name.text, c.typeface, std::strlen(c.typeface));
  FT_Face face = nullptr;
  ASSERT_EQ(zolpdsvg::yugftgetface(env(), &name, "000", engine, &face), 0);
  ASSERT_NE(face, nullptr);
  // The name record now names the engine-font key, followed by a NUL.
  EXPECT_EQ(std::string(name.text, static_cast<size_t>(name.length)), c.key);
  EXPECT_EQ(name.text[name.length], '\0');
  EXPECT_STREQ(face->family_name, c.family);
  EXPECT_STREQ(FT_Get_Font_Format(face), c.format);
  EXPECT_EQ(face->num_faces, c.num_faces);
  // The face must allocate through the engine's memory object. That ties its blocks to the
  // engine's pool, where the check after the close can see them.
  EXPECT_EQ(face->memory, engine->memory);
  // The face reads its file through one open host file.
  EXPECT_EQ(zolhost::open_file_count(host()), 1);
  // FreeType takes the size in 64ths of a point, and a width of 0 means the same as the height. So
  // 768 is 12 points, which at 96 dots per inch is 12 * 96 / 72 = 16 pixels. The size has to be
  // set before the scaled load of 'A' below.
  EXPECT_EQ(FT_Set_Char_Size(face, 0, 768, 96, 96), 0);
  EXPECT_EQ(FT_Load_Char(face, 'A', FT_LOAD_DEFAULT), 0);
  // The face is not closed here on purpose: closing the engine must also close its faces and their
  // host files.
  close_engine(engine);
  EXPECT_TRUE(nothing_left());
  EXPECT_TRUE(held_messages().empty());
}

// The rows named TrueType and TrueTypeByName reach the same key, once by the key itself and once
// by the plain typeface. The other rows use plain names, so the prefix has to be found for both
// "<ttf>" and "<at1>" fonts.
INSTANTIATE_TEST_SUITE_P(
    Fonts, FaceFormats,
    ::testing::Values(FaceCase{"TrueType", "<ttf> Sans", "<ttf> Sans", "DejaVu Sans", "TrueType", 1},
                      FaceCase{"TrueTypeByName", "Sans", "<ttf> Sans", "DejaVu Sans", "TrueType", 1},
                      FaceCase{"Type1", "Nimbus", "<at1> Nimbus", "Nimbus Sans", "Type 1", 1},
                      FaceCase{"CollectionFirst", "Hei", "<ttf> Hei", "WenQuanYi Micro Hei", "TrueType", 2},
                      FaceCase{"CollectionSecond", "Hei Mono", "<ttf> Hei Mono", "WenQuanYi Micro Hei Mono",
                               "TrueType", 2}),
    [](const ::testing::TestParamInfo<FaceCase>& info) { return std::string(info.param.name); });

TEST_F(FontEngine, SeveralFacesOfOneEngineCloseTogether) {
  zolpdsvg::FontEngine* engine = open_engine();
  FT_Face faces[3] = {};
  EXPECT_EQ(open_face(engine, "<ttf> Sans", &faces[0]), 0);
  EXPECT_EQ(open_face(engine, "<at1> Nimbus", &faces[1]), 0);
  EXPECT_EQ(open_face(engine, "<ttf> Hei Mono", &faces[2]), 0);
  // Each open face keeps a host file of its own, so three faces mean three files. None is closed
  // by hand, which leaves all three to the engine's close.
  EXPECT_EQ(zolhost::open_file_count(host()), 3);
  close_engine(engine);
  EXPECT_TRUE(nothing_left());
}

// ------------------------------------------------- the code key and the file

struct FileCase {
  const char* name;
  const char* code_values;   // the values of the code key "000" of "<ttf> Case"
  const char* option_4209;   // nullptr: not set
  int32_t status;            // of yugftgetface
};

class FileNames : public FontEngine, public ::testing::WithParamInterface<FileCase> {};

TEST_P(FileNames, TheCodeKeyNamesTheFile) {
  const FileCase& c = GetParam();
  // The case's values are put under a section header of their own. A row can therefore leave out a
  // value simply by not listing it.
  load_registry(std::string("[CORE\\PRINTING\\FREETYPE\\FONTS\\<ttf> Case\\CODE\\000]\n") + c.code_values);
  // The option is either set or cleared in each case, so no row depends on what the fixture left
  // there. The NoDirectory row needs it to be truly absent.
  if (c.option_4209 != nullptr)
    zolhost::set_text_option(host(), 4209, c.option_4209);
  else
    zolhost::clear_option(host(), 4209);
  zolpdsvg::FontEngine* engine = open_engine();
  FT_Face face = nullptr;
  EXPECT_EQ(open_face(engine, "<ttf> Case", &face), c.status);
  if (c.status == 0) {
    ASSERT_NE(face, nullptr);
    // The family is DejaVu Sans Mono, which none of the fixture's keys opens, so a match proves
    // that the file came from this case's values.
    EXPECT_STREQ(face->family_name, "DejaVu Sans Mono");
  } else {
    EXPECT_EQ(face, nullptr);
  }
  // Registry failures are returned without a message.
  EXPECT_TRUE(held_messages().empty());
  close_engine(engine);
  EXPECT_TRUE(nothing_left());
}

const char kDejaVuDir[] = "/usr/share/fonts/truetype/dejavu";

// An empty File counts as none, and the name is then built from Path, Name and Type. Without a
// Path the directory comes from the option, and if that is missing too, the option's status is
// returned and not the registry's. The type "TTF" must become "ttf", since the installed file has
// a lower-case ending. "truetype1" has nine characters, one more than a type may have.
INSTANTIATE_TEST_SUITE_P(
    Fonts, FileNames,
    ::testing::Values(
        FileCase{"File", "File = \"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf\"\n", nullptr, 0},
        FileCase{"PathNameType", "Path = \"/usr/share/fonts/truetype/dejavu\"\nName = \"DejaVuSansMono\"\nType = \"ttf\"\n",
                 nullptr, 0},
        FileCase{"EmptyFileIsAbsent",
                 "File = \"\"\nPath = \"/usr/share/fonts/truetype/dejavu\"\nName = \"DejaVuSansMono\"\nType = \"TTF\"\n",
                 nullptr, 0},
        FileCase{"DirectoryFromOption", "Name = \"DejaVuSansMono\"\nType = \"ttf\"\n", kDejaVuDir, 0},
        FileCase{"NoDirectory", "Name = \"DejaVuSansMono\"\nType = \"ttf\"\n", nullptr, zolhost::kOptionNotSet},
        FileCase{"NoName", "Path = \"/usr/share/fonts/truetype/dejavu\"\nType = \"ttf\"\n", nullptr,
                 zolhost::kRegistryNotFound},
        FileCase{"NoType", "Path = \"/usr/share/fonts/truetype/dejavu\"\nName = \"DejaVuSansMono\"\n", nullptr,
                 zolhost::kRegistryNotFound},
        FileCase{"TypeTooLong",
                 "Path = \"/usr/share/fonts/truetype/dejavu\"\nName = \"DejaVuSansMono\"\nType = \"truetype1\"\n",
                 nullptr, zolhost::kRegistryBufferTooSmall}),
    [](const ::testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

TEST_F(FontEngine, AMissingCodeKeyIsTheRegistrysStatus) {
  zolpdsvg::FontEngine* engine = open_engine();
  FT_Face face = nullptr;
  // The face is known here but has no code key "109", while the next call asks for a face that is
  // not known at all. Both give the same status.
  EXPECT_EQ(open_face(engine, "<ttf> Sans", &face, "109"), zolhost::kRegistryNotFound);
  EXPECT_EQ(open_face(engine, "No Such Face", &face), zolhost::kRegistryNotFound);
  // The backslashes would be key separators if the name were pasted into a registry path. Such a
  // name must not lead to some other key.
  EXPECT_EQ(open_face(engine, "<ttf> Sa\\CODE\\000\\..", &face), zolhost::kRegistryNotFound);
  // A name that begins with "<" is taken as a key name as it stands.
  EXPECT_EQ(open_face(engine, "<at1>Nimbus", &face), zolhost::kRegistryNotFound);
  EXPECT_TRUE(held_messages().empty());
  close_engine(engine);
  EXPECT_TRUE(nothing_left());
}

TEST_F(FontEngine, TheFileNameIsMadeFromPathNameAndAnEightCharacterType) {
  load_registry(
      "[CORE\\PRINTING\\FREETYPE\\FONTS\\<ttf> Made\\CODE\\000]\nPath = \"/fonts/here\"\nName = \"Face\"\nType = "
      "\"TTF\"\n");
  // The code key is opened directly, without an engine or a face, because only the making of the
  // name is under test. The file /fonts/here/Face.ttf need not exist.
  zolhost::RegistryKey key = nullptr;
  ASSERT_EQ(zolpdsvg::reg_open_literal(env(), nullptr, "CORE\\PRINTING\\FREETYPE\\FONTS\\<ttf> Made\\CODE\\000", &key),
            0);
  char name[1026];
  // The length goes in as the room for the name, one less than the array, and comes back as the
  // number of characters made: 20 for "/fonts/here/Face.ttf". The string below is built from that
  // length and does not rely on a NUL.
  int32_t length = 1025;
  EXPECT_EQ(zolpdsvg::MakeFontFileName(env(), key, name, &length), 0);
  EXPECT_EQ(std::string(name, static_cast<size_t>(length)), "/fonts/here/Face.ttf");
  // The test opened this key itself, so it must also close it.
  zolpdsvg::yaaclos(env(), key);
}

// ------------------------------------------------------------ failures

TEST_F(FontEngine, AFileThatIsNotThereFailsWithBothMessages) {
  const std::string missing = dir() + "/missing.ttf";
  load_registry(font_key("<ttf> Gone", missing));
  zolpdsvg::FontEngine* engine = open_engine();
  // A non-null start value shows that a failed open writes null to the face, and does not merely
  // leave it alone.
  FT_Face face = reinterpret_cast<FT_Face>(&host());
  EXPECT_EQ(open_face(engine, "<ttf> Gone", &face), kFontEngine);
  EXPECT_EQ(face, nullptr);
  // The order matters: the host reports the missing file first, then the engine reports that its
  // open failed because of it.
  EXPECT_EQ(held_messages(),
            (std::vector<std::string>{"ERROR: The file " + missing + " does not exist.",
                                      "ERROR: The font engine routine FT_New_Face failed: cannot open resource."}));
  close_engine(engine);
  EXPECT_TRUE(nothing_left());
}

TEST_F(FontEngine, AnOpenRefusedForAnotherReasonHasOnlyTheEngineMessage) {
  zolpdsvg::FontEngine* engine = open_engine();
  // The failure is set up after the engine is open, so it strikes the opening of the face's file.
  // That file does exist, so the message about a missing file must not appear.
  zolhost::fail_file_call(host(), "yxropen", 1);
  FT_Face face = nullptr;
  EXPECT_EQ(open_face(engine, "<ttf> Sans", &face), kFontEngine);
  EXPECT_EQ(held_messages(),
            std::vector<std::string>{"ERROR: The font engine routine FT_New_Face failed: cannot open resource."});
  close_engine(engine);
  EXPECT_TRUE(nothing_left());
}

struct BadFace {
  const char* name;
  const char* key;
  int64_t face_index;
  const char* message;
};

class BadFaces : public FontEngine, public ::testing::WithParamInterface<BadFace> {};

TEST_P(BadFaces, FailCleanlyWithTheEngineMessage) {
  const BadFace& c = GetParam();
  // A file that claims to be PFR and is not (no PFR font is installed here).
  // The engine answers a stream too short for any format as an invalid
  // stream operation, as it does for any stream of its caller's.
  const std::string fake_pfr = dir() + "/fake.pfr";
  write_bytes(fake_pfr, {'P', 'F', 'R', '0', 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  const std::string empty = dir() + "/empty.ttf";
  write_bytes(empty, {});
  // Every row loads all five keys and opens just one. The collection has faces 0 and 1, so index 2
  // is the first beyond its end. FreeType itself gives a negative index a meaning, as a query, but
  // here -1 must be refused.
  load_registry(font_key("<pfr> Fake", fake_pfr) + font_key("<ttf> Empty", empty) +
                font_key("<ttf> Third", kMicroHei, 2) + font_key("<ttf> Negative", kDejaVuSans, -1) +
                font_key("<at1> Metrics", "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.afm"));
  zolpdsvg::FontEngine* engine = open_engine();
  FT_Face face = nullptr;
  EXPECT_EQ(open_face(engine, c.key, &face), kFontEngine);
  EXPECT_EQ(face, nullptr);
  EXPECT_EQ(held_messages(),
            std::vector<std::string>{std::string("ERROR: The font engine routine FT_New_Face failed: ") + c.message});
  // The failed open must give back its host file at once, not only when the engine is closed.
  EXPECT_EQ(zolhost::open_file_count(host()), 0);
  // The engine goes on: another face still opens.
  EXPECT_EQ(open_face(engine, "<ttf> Sans", &face), 0);
  close_engine(engine);
  EXPECT_TRUE(nothing_left());
}

INSTANTIATE_TEST_SUITE_P(Fonts, BadFaces,
                         ::testing::Values(BadFace{"Pfr", "<pfr> Fake", 0, "invalid stream operation."},
                                           BadFace{"EmptyFile", "<ttf> Empty", 0, "invalid stream operation."},
                                           BadFace{"MetricsFileAlone", "<at1> Metrics", 0, "unknown file format."},
                                           BadFace{"NoSuchFaceInTheCollection", "<ttf> Third", 2, "invalid argument."},
                                           BadFace{"NegativeFaceIndex", "<ttf> Negative", -1, "invalid argument."}),
                         [](const ::testing::TestParamInfo<BadFace>& info) { return std::string(info.param.name); });

TEST_F(FontEngine, NoEngineNoFace) {
  FT_Face face = nullptr;
  // A null engine must be answered by the engine's own status and message, and must not be
  // dereferenced on the way.
  EXPECT_EQ(open_face(nullptr, "<ttf> Sans", &face), kFontEngine);
  EXPECT_EQ(held_messages(),
            std::vector<std::string>{"ERROR: The font engine routine FT_New_Face failed: invalid library handle."});
  EXPECT_TRUE(nothing_left());
}

struct MessageCase {
  int32_t status;
  int32_t result;
  const char* text;  // nullptr: no message
};
// GoogleTest finds this by the argument's type, so it must stay in the namespace of MessageCase.
// Without it a failing row would be printed as raw bytes.
void PrintTo(const MessageCase& c, std::ostream* os) { *os << "status " << c.status; }

// Built on the plain fixture, as yugftmsg is called directly and needs neither registry fonts nor
// an open engine.
class EngineMessages : public FontFixture, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(EngineMessages, AStatusBecomesOneHeldMessage) {
  const MessageCase& c = GetParam();
  EXPECT_EQ(zolpdsvg::yugftmsg("FT_Routine", env(), c.status), c.result);
  // Reads the host's messages themselves and not just their texts, so that the component and
  // severity can be checked too.
  const auto& messages = host().messages();
  if (c.text == nullptr) {
    EXPECT_TRUE(messages.empty());
    return;
  }
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].component, zolhost::kHeldMessage);
  EXPECT_EQ(messages[0].number, 0);  // severity
  EXPECT_EQ(messages[0].text, c.text);
}

// The low byte of a status is the error and the next byte the module. 0x1003 is error 0x03 in
// module 0x10, the SFNT module, and 0x14BF is error 0xBF in module 0x14. 0x0500 names a module but
// has error 0, so it is no failure. Nor is a negative status such as -5, although its low byte is
// not zero.
INSTANTIATE_TEST_SUITE_P(
    Fonts, EngineMessages,
    ::testing::Values(
        MessageCase{0, 0, nullptr}, MessageCase{0x0500, 0, nullptr}, MessageCase{-5, 0, nullptr},
        MessageCase{0x01, kFontEngine, "ERROR: The font engine routine FT_Routine failed: cannot open resource."},
        // The engine's lack of memory is the document's: no other face serves.
        MessageCase{0x40, zolhost::kOutOfMemory, "ERROR: The font engine routine FT_Routine failed: out of memory."},
        MessageCase{0x1003, kFontEngine,
                    "ERROR: The font engine routine FT_Routine failed in its SFNT module: broken file."},
        MessageCase{0x14BF, kFontEngine,
                    "ERROR: The font engine routine FT_Routine failed in its smooth raster module: `BBX' field "
                    "missing."}));

TEST_F(FontEngine, AMessageNeverPassesItsBuffer) {
  const std::string routine(300, 'R');
  EXPECT_EQ(zolpdsvg::yugftmsg(routine.c_str(), env(), 0x01), kFontEngine);
  ASSERT_EQ(held_messages().size(), 1u);
  // The fixed lead has 31 characters, so with 300 for the routine it needs 331 before the reason
  // is even reached. The text must therefore be cut, and 256 is the most it may hold.
  EXPECT_EQ(held_messages()[0].size(), 256u);
  // The 36 characters are the lead of 31 and the first five of the routine's name, so the start of
  // the message must survive the cut.
  EXPECT_EQ(held_messages()[0].substr(0, 36), "ERROR: The font engine routine RRRRR");
}

// ------------------------------------------------------------ embedding

struct EmbedCase {
  const char* name;
  int fs_type;  // -1: the installed face as it is
  // Null in the rows that set fs_type, as those open a changed copy under a key made in the test.
  const char* key;
  int32_t embeddable;
};

class Embedding : public FontEngine, public ::testing::WithParamInterface<EmbedCase> {};

TEST_P(Embedding, OnlyARestrictedTrueTypeFaceIsNotEmbeddable) {
  const EmbedCase& c = GetParam();
  // A std::string must not be built from a null pointer, so a row without a key starts with an
  // empty one, which is replaced below.
  std::string key = c.key != nullptr ? c.key : "";
  if (c.fs_type >= 0) {
    key = "<ttf> Copy";
    // The copy carries the row's embedding bits and must be registered before the face is opened
    // by its key.
    load_registry(font_key(key, embedding_copy(kDejaVuSans, static_cast<uint16_t>(c.fs_type), "copy.ttf")));
  }
  zolpdsvg::FontEngine* engine = open_engine();
  FT_Face face = nullptr;
  ASSERT_EQ(open_face(engine, key, &face), 0);
  EXPECT_EQ(zolpdsvg::yugftembed(face), c.embeddable);
  close_engine(engine);
  EXPECT_TRUE(nothing_left());
}

// The restriction, 0x0002, counts only when no more generous permission stands beside it. 0x0102
// adds just the no-subsetting bit and stays restricted, while 0x0006 also allows preview and print
// and is embeddable. The Type 1 face is embeddable as well.
INSTANTIATE_TEST_SUITE_P(Fonts, Embedding,
                         ::testing::Values(EmbedCase{"DejaVu", -1, "<ttf> Sans", 1},
                                           EmbedCase{"Type1", -1, "<at1> Nimbus", 1},
                                           EmbedCase{"Collection", -1, "<ttf> Hei", 1},
                                           EmbedCase{"CollectionSecond", -1, "<ttf> Hei Mono", 1},
                                           EmbedCase{"Restricted", 0x0002, nullptr, 0},
                                           EmbedCase{"RestrictedNoSubsetting", 0x0102, nullptr, 0},
                                           EmbedCase{"Installable", 0x0000, nullptr, 1},
                                           EmbedCase{"PreviewAndPrint", 0x0004, nullptr, 1},
                                           EmbedCase{"RestrictedAndPreview", 0x0006, nullptr, 1},
                                           EmbedCase{"Editable", 0x0008, nullptr, 1}),
                         [](const ::testing::TestParamInfo<EmbedCase>& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ load flags

TEST_F(FontEngine, LoadFlagsComeFromTheirRegistryValues) {
  // Without the registry key there are no flags, and its absence is not an error.
  EXPECT_EQ(zolpdsvg::yugftgetldflags(env()), 0);
  // A value is a switch and not a number to be merged: 7 turns Pedantic on just as 1 would, and 0
  // leaves NoHinting off although it is present.
  load_registry(
      "[CORE\\PRINTING\\FREETYPE\\GLYPH LOAD FLAGS]\nNoScale = 1\nNoHinting = 0\nPedantic = 7\n"
      "IgnoreGlobalAdvanceWidth = 1\nNoAutohint = 1\n");
  // The four flags are 0x1, 0x80, 0x200 and 0x8000, together 0x8281. The comparison is exact, so a
  // stray flag fails it as surely as a missing one.
  EXPECT_EQ(zolpdsvg::yugftgetldflags(env()),
            FT_LOAD_NO_SCALE | FT_LOAD_PEDANTIC | FT_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH | FT_LOAD_NO_AUTOHINT);
  EXPECT_TRUE(nothing_left());
}

}  // namespace
}  // namespace zoltest
