// The document's font engine: library, faces, messages, embedding.
#include "fonts/font_engine.h"

#include <cstring>

#include FT_MODULE_H
#include FT_TRUETYPE_TABLES_H
#include FT_FONT_FORMATS_H

#include "binding/host_calls.h"
#include "binding/text_helpers.h"
#include "host/option_numbers.h"

namespace zolpdsvg {

using namespace zolhost;

namespace {

constexpr char kFontsKey[] = "CORE\\PRINTING\\FREETYPE\\FONTS";
constexpr char kLoadFlagsKey[] = "CORE\\PRINTING\\FREETYPE\\GLYPH LOAD FLAGS";
constexpr int32_t kCodeKeyRoom = 255;
constexpr int32_t kFileNameRoom = 1025;
constexpr int32_t kPathRoom = 1024;
constexpr int32_t kFontDirectoryOption = zolhost::kOptionFontFolder;
constexpr int32_t kEngineCatalog = 756;
constexpr int32_t kMessageRoom = 256;

// Engine error codes this module gives itself.
constexpr FT_Error kEngineInvalidArgument = 0x06;
constexpr FT_Error kEngineInvalidLibrary = 0x21;
constexpr FT_Error kEngineOutOfMemory = 0x40;

struct LoadFlag {
  const char* value;
  uint16_t flag;
};
constexpr LoadFlag kLoadFlags[] = {
    {"NoScale", 0x1},          {"NoHinting", 0x2},
    {"Render", 0x4},           {"NoBitmap", 0x8},
    {"VerticalLayout", 0x10},  {"ForceAutohint", 0x20},
    {"CropBitmap", 0x40},      {"Pedantic", 0x80},
    {"IgnoreGlobalAdvanceWidth", 0x200}, {"NoRecurse", 0x400},
    {"IgnoreTransform", 0x800}, {"Monochrome", 0x1000},
    {"LinearDesign", 0x2000},  {"SbitsOnly", 0x4000},
    {"NoAutohint", 0x8000},
};

int32_t host_text_encoding() { return gcb_anchor()->encodings->session_encoding; }

int32_t clamp_length(int32_t length, int32_t room) { return length < 0 ? 0 : (length > room ? room : length); }

// Makes the engine library on a new memory object; the engine's status.
FT_Error open_library(TaskEnvironment* task, FontEngine** engine_slot) {
  FT_Memory memory = FT_New_Memory(task);
  FontEngine* engine = font_memory_handle(memory);
  if (engine == nullptr) return kEngineOutOfMemory;
  FT_Library library = nullptr;
  FT_Error status = FT_New_Library(memory, &library);
  // The engine registers its modules without telling of a failure: a
  // refused block may mean a missing module.
  if (status == 0) FT_Add_Default_Modules(library);
  if (engine_refused(engine)) status = kEngineOutOfMemory;
  if (status != 0 && library != nullptr) FT_Done_Library(library);
  if (status != 0) {
    FT_Done_Memory(memory);
    return status;
  }
  engine->library = library;
  *engine_slot = engine;
  return 0;
}

// The engine's open face of a file and face index, or null.
EngineFace* open_face_of(const FontEngine* engine, const char* file_name, int64_t face_index) {
  for (EngineFace* f = engine->faces; f != nullptr; f = f->next)
    if (f->face_index == face_index && std::strcmp(f->file_name, file_name) == 0) return f;
  return nullptr;
}

// Returns the blocks of a face's shared part (not the face) to the pool.
void free_shared(FontEngine* engine, EngineFace* shared) {
  if (shared == nullptr) return;
  ft_free(engine->memory, shared->stream);
  ft_free(engine->memory, shared->file_name);
  ft_free(engine->memory, shared);
}

// Opens a face of a font file on a stream of the engine's own, or hands out
// the one open already.
FT_Error open_face(FontEngine* engine, const char* file_name, int64_t face_index, FT_Face* face_slot) {
  *face_slot = nullptr;
  if (face_index >= 0) {
    if (EngineFace* open = open_face_of(engine, file_name, face_index)) {
      ++open->users;
      *face_slot = open->face;
      return 0;
    }
  }
  if (!engine_prepare(engine)) return kEngineOutOfMemory;
  const size_t name_length = std::strlen(file_name);
  auto* shared = static_cast<EngineFace*>(ft_alloc(engine->memory, sizeof(EngineFace)));
  char* name = shared != nullptr ? static_cast<char*>(ft_alloc(engine->memory, static_cast<long>(name_length + 1)))
                                 : nullptr;
  auto* stream = name != nullptr ? static_cast<FT_Stream>(ft_alloc(engine->memory, sizeof(FT_StreamRec))) : nullptr;
  if (stream == nullptr) {
    ft_free(engine->memory, name);
    ft_free(engine->memory, shared);
    engine_refused(engine);
    return kEngineOutOfMemory;
  }
  std::memcpy(name, file_name, name_length + 1);
  shared->file_name = name;
  shared->stream = stream;
  shared->face_index = face_index;
  stream->memory = engine->memory;
  FT_Error status = FT_Stream_Open(stream, name);
  if (status == 0) {
    if (face_index < 0) {
      status = kEngineInvalidArgument;
    } else {
      FT_Open_Args args{};
      args.flags = FT_OPEN_STREAM;
      args.stream = stream;
      status = FT_Open_Face(engine->library, &args, static_cast<FT_Long>(face_index), face_slot);
    }
    // The engine closes the stream of a face it could not open; closing a
    // closed stream does nothing.
    if (status != 0) ft_ansi_stream_close(stream);
  }
  // A face opened while the pool refused a block is not taken, and a
  // failure while it refused one (or a face whose file the host could not
  // read for want of memory) is the memory's, whatever the engine said.
  if (engine_refused(engine)) {
    if (status == 0) FT_Done_Face(*face_slot);
    status = kEngineOutOfMemory;
  }
  if (status != 0) {
    *face_slot = nullptr;
    free_shared(engine, shared);
    return status;
  }
  shared->face = *face_slot;
  shared->users = 1;
  shared->next = engine->faces;
  engine->faces = shared;
  shared->face->generic.data = shared;
  shared->face->generic.finalizer = nullptr;
  return 0;
}

}  // namespace

// ------------------------------------------------------------ the engine

int32_t yugftmsg(const char* routine, TaskEnvironment* task, int32_t status) {
  if (status < 0) return 0;
  int32_t error = status & 0xFF;
  if (error == 0) return 0;
  if (error > 183) error = 183;
  int32_t module = (status & 0xFF00) + 256;
  if (module > 4608) module = 4608;
  char text[kMessageRoom];
  int32_t routine_length = wzstlen(routine);
  const int32_t first =
      clamp_length(xpmrstr(task, text, kMessageRoom, kEngineCatalog, module, &routine_length, routine), kMessageRoom);
  int32_t second = 0;
  if (first < kMessageRoom)
    second = clamp_length(xpmrstr(task, text + first, kMessageRoom - first, kEngineCatalog, error, nullptr),
                          kMessageRoom - first);
  wrholds(0, wrmksub(1, static_cast<const char*>(text), first + second));
  // Memory the engine could not get is the document's failure, not the
  // font's: no caller takes another face for it.
  return error == kEngineOutOfMemory ? kOutOfMemory : kFontEngine;
}

int32_t yugftopen(TaskEnvironment* task, Converter** transcoder_slot, FontEngine** engine_slot) {
  if (engine_slot != nullptr) {
    *engine_slot = nullptr;
    if (const int32_t status = yugftmsg("FT_Init_FreeType", task, open_library(task, engine_slot))) return status;
  }
  if (transcoder_slot != nullptr && host_text_encoding() != kEngineEncoding)
    wztxtri(task, transcoder_slot, host_text_encoding(), kEngineEncoding, kEngineTranscoderAttributes);
  return 0;
}

void yugftclose(Converter* transcoder, FontEngine* engine) {
  if (transcoder != nullptr) wztxtrt(transcoder);
  if (engine == nullptr) return;
  TaskEnvironment* task = engine->task;
  const FT_Error status = engine->library != nullptr ? FT_Done_Library(engine->library) : 0;
  FT_Done_Memory(engine->memory);
  yugftmsg("FT_Done_FreeType", task, status);
}

EngineFace* engine_face(FT_Face face) {
  if (face == nullptr || font_memory_handle(face->memory) == nullptr) return nullptr;
  return static_cast<EngineFace*>(face->generic.data);
}

void yugftdoneface(FT_Face face) {
  EngineFace* shared = engine_face(face);
  if (shared == nullptr || --shared->users > 0) return;
  FontEngine* engine = font_memory_handle(face->memory);
  for (EngineFace** link = &engine->faces; *link != nullptr; link = &(*link)->next) {
    if (*link != shared) continue;
    *link = shared->next;
    break;
  }
  // The stream, the host file and its blocks go with the face.
  FT_Done_Face(face);
  free_shared(engine, shared);
}

FT_Error yugftsetsize(FT_Face face, const FaceSize& size) {
  const FT_Error status = FT_Set_Char_Size(face, 0, size.height, size.horizontal, size.vertical);
  if (EngineFace* shared = engine_face(face)) shared->size = status == 0 ? size : FaceSize{};
  return status;
}

FT_Error face_take_size(EngineFace* shared, const FaceSize& size) {
  if (size.height == 0 || shared->size == size) return 0;
  return yugftsetsize(shared->face, size);
}

TaskEnvironment* face_task(FT_Face face) {
  FontMemoryHandle* handle = face != nullptr ? font_memory_handle(face->memory) : nullptr;
  return handle != nullptr ? handle->task : nullptr;
}

// ------------------------------------------------------------------ faces

int32_t MakeFontFileName(TaskEnvironment* task, RegistryKey code_key, char* output, int32_t* length) {
  char path[kPathRoom];
  char name[kPathRoom];
  char type[8];
  std::memset(type, ' ', sizeof type);
  int32_t path_length = kPathRoom;
  int32_t name_length = kPathRoom;
  int32_t type_length = 8;
  int32_t status = reg_query(task, code_key, "Path", path, &path_length);
  if (status != 0 || path_length <= 0) {
    char* area = path;
    path_length = kPathRoom;
    status = yyrcgef(0, kFontDirectoryOption, 0, 0, 0, &area, &path_length, 0, task);
    if (status != 0) return status;
    if (area != path) std::memmove(path, area, static_cast<size_t>(clamp_length(path_length, kPathRoom)));
  }
  path_length = clamp_length(path_length, kPathRoom);
  status = reg_query(task, code_key, "Name", name, &name_length);
  if (status != 0) return status;
  status = reg_query(task, code_key, "Type", type, &type_length);
  if (status != 0) return status;
  return yxname(output, length, static_cast<const char*>(name), clamp_length(name_length, kPathRoom),
                static_cast<const char*>(type), static_cast<const char*>(path), path_length);
}

int32_t yugftcodeface(TaskEnvironment* task, RegistryKey typeface, const char* font_code, FontEngine* engine,
                      FT_Face* face_slot) {
  int32_t code_length = 0;
  while (code_length < kCodeKeyRoom && font_code != nullptr && font_code[code_length] != '\0') ++code_length;
  const PathPiece pieces[2] = {{"CODE", 4, false}, {font_code, code_length, true}};
  RegistryKey key = nullptr;
  int32_t status = reg_open_path(task, typeface, pieces, 2, kCodeKeyRoom, &key);
  if (status != 0) return status;

  const int64_t face_index = reg_integer(task, key, "Face Index", 0);
  char file_name[kFileNameRoom + 1];
  int32_t file_length = reg_text(task, key, "File", 4, file_name, kFileNameRoom);
  if (file_length <= 0) {
    file_length = kFileNameRoom;
    status = MakeFontFileName(task, key, file_name, &file_length);
    if (status != 0) {
      yaaclos(task, key);
      return status;
    }
  }
  file_name[clamp_length(file_length, kFileNameRoom)] = '\0';

  FT_Error engine_status = kEngineInvalidLibrary;
  TaskEnvironment* message_task = task;
  if (engine != nullptr && engine->library != nullptr) {
    engine_status = open_face(engine, file_name, face_index, face_slot);
    message_task = engine->task;
  }
  const int32_t result = yugftmsg("FT_New_Face", message_task, engine_status);
  yaaclos(task, key);
  return result;
}

int32_t yugftgetface(TaskEnvironment* task, CountedName* name, const char* font_code, FontEngine* engine,
                     FT_Face* face_slot) {
  if (!(name->length > 0 && name->text[0] == '<')) {
    CountedName source = *name;
    AliasName key_name;
    yugftalias(task, &source, &key_name);
    // A key name the record cannot hold (with its NUL) leaves the name as
    // it was; the typeface key below then cannot be found either.
    if (key_name.length >= 0 && key_name.length < static_cast<int32_t>(sizeof name->text)) {
      std::memcpy(name->text, key_name.text, static_cast<size_t>(key_name.length));
      name->text[key_name.length] = '\0';
      name->length = key_name.length;
    }
  }
  const PathPiece pieces[2] = {{kFontsKey, reg_length(kFontsKey), false},
                               {name->text, clamp_length(name->length, 256), true}};
  RegistryKey typeface = nullptr;
  const int32_t status = reg_open_path(task, nullptr, pieces, 2, kCodeKeyRoom, &typeface);
  if (status != 0) return status;
  const int32_t result = yugftcodeface(task, typeface, font_code, engine, face_slot);
  yaaclos(task, typeface);
  return result;
}

uint16_t yugftgetldflags(TaskEnvironment* task) {
  RegistryKey key = nullptr;
  if (reg_open_literal(task, nullptr, kLoadFlagsKey, &key) != 0) return 0;
  uint16_t flags = 0;
  for (const LoadFlag& row : kLoadFlags) {
    int32_t value = 0;
    int32_t length = 4;
    if (reg_query(task, key, row.value, &value, &length) == 0 && value != 0) flags |= row.flag;
  }
  yaaclos(task, key);
  return flags;
}

int32_t yugftembed(FT_Face face) {
  // The engine's public interface names a face's format rather than its
  // driver; a face of the TrueType driver has the format "TrueType".
  const char* format = FT_Get_Font_Format(face);
  if (format == nullptr || wzstlen(format) != 8 || wzbcup(format, "TRUETYPE", 8) != 0) return 1;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (os2 == nullptr) return 1;
  return (os2->fsType & 0x0E) == 2 ? 0 : 1;
}

}  // namespace zolpdsvg
