// Call scripts: the text a user writes for svgplay, one host call a line.
//
// A line holds a call name followed by its arguments, first positional ones
// (in the call's order), then `name=value` ones in any order. Values are bare
// words or double-quoted strings (escapes \\ \" \n \r \t \xHH); `#` at the
// start of a word begins a comment that runs to the end of the line. A
// UTF-8 byte-order mark before the first line is no part of it. The
// calls, their arguments, types and defaults are one table (`call_table`);
// docs/calls.md is its manual.
//
// Parsing needs nothing but the text: it checks every call, argument and
// value, and that every object a call refers to (a colour, font, aggregate,
// image or font table) was made by an earlier line, so a script that parses
// can be replayed without a script error. The first error stops the parse.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace svgplay {

// Which table of the driver a call reaches: the device entry vector, the
// user-aggregate vector, or neither (the call prepares a host record).
enum class Vector { Device, Aggregate, Host };

// Every call of the grammar. The player handles each in a switch over this
// type, so a call without a handler does not compile.
enum class CallId {
  Open, Geometry, Origin, Page, EndPage, Close, DeviceInfo, DeviceStatus,
  Background, Color, Mode, LineStyle, Clip,
  UseFont, FontAttributes, Font, ReleaseFont, FontInfo, CharMetrics, TextExtent, TextBox,
  FontTable, FreeFontTable,
  DefineColor, ModifyColor, QueryColor, ReleaseColor, ListColors, FreeColorList,
  Dot, Move, Draw, Line, Rect, Arc, Pie, Text, PixelCopy,
  Aggregate, MakeAggregate, JoinAggregates, RewriteAggregate, DrawAggregate, NoOp,
  AddPoint, AddLine, AddBox, AddArc, EndRun, FreeAggregate, AggregateBox,
  Image, BeginImage, DrawImage, ImageSize, ReleaseImage,
  HostRebi, HostScmp, HostRdim,
  Link, Tooltip,
};

// Types of argument values.
enum class ArgType {
  Integer,   // 32-bit signed: decimal or 0x hexadecimal, or a word of the argument's table
  Short,     // the same, -32768 to 32767: a value the driver keeps in 16 bits (host/coordinates.h)
  Angle,     // degrees, decimals allowed; carried in 1/64 degree
  ShortAngle,  // the same, kept in 16 bits: -512 to 511.984375 degrees (-32768 to 32767 sixty-fourths)
  Bool,      // yes/no, on/off, true/false, 1/0
  Text,      // any bytes
  Color,     // RRGGBB or RRRRGGGGBBBB in hexadecimal digits
  Shorts,    // 16-bit integers separated by commas (and blanks inside quotes)
  Integers,  // 32-bit integers, the same way
  Pixels,    // hexadecimal colours (RRGGBB or RRGGBBAA) or palette indices 0-255
  Names,     // object names separated by commas (and blanks inside quotes)
  Object,    // the name of an object (made by this call, or by an earlier line)
};

// Objects a script makes and refers to by name.
enum class ObjectKind { None, Color, Font, Aggregate, Image, FontTable };

// A word an integer argument takes in place of its number.
struct Word {
  const char* word;
  int32_t value;
};

struct ArgSpec {
  const char* name;
  ArgType type;
  const char* fallback;       // the value when the argument is left out; null: required
  const Word* words = nullptr;  // Integer/Short: null-ended table of words
  ObjectKind object = ObjectKind::None;  // Object, Names: the kind named; also an Integer
                                         // colour argument that takes a colour's name
  bool makes = false;         // Object: this call makes the object
};

constexpr int kMaxArgs = 12;

struct CallSpec {
  const char* name;
  CallId id;
  Vector vector;
  int slot;                 // the slot of `vector`; -1 for host calls
  const char* entry;        // the routine in that slot, or what the host call fills
  ArgSpec args[kMaxArgs];
  const char* summary;      // one line for --help and the manual
  int arg_count = 0;        // how many of `args` there are (set with the table)
};

// Every call of the grammar, in manual order.
const std::vector<CallSpec>& call_table();
// The call of that name, or null.
const CallSpec* find_call(std::string_view name);

// One parsed argument value. `given` is false when the fallback was taken.
struct Value {
  bool given = false;
  int column = 0;               // where the value starts (the call's column when not given)
  int64_t number = 0;           // Integer, Short, Angle (1/64 degree), Bool (0/1)
  bool is_number = false;       // an Integer colour argument given as a number
  std::string text;             // Text, Object, and a colour argument given by name
  uint16_t rgb[3] = {0, 0, 0};  // Color
  std::vector<int64_t> list;    // Shorts, Integers, Pixels
  int pixel_bytes = 0;          // Pixels: 3 (RRGGBB), 4 (RRGGBBAA) or 1 (indices)
  std::vector<std::string> names;  // Names
};

struct Call {
  const CallSpec* spec = nullptr;
  int line = 0;
  int column = 0;
  std::vector<Value> args;  // one per argument of the spec, in its order (a call
                            // handed on as it is parsed may hold more after them:
                            // find them through the spec)

  // The argument of that name (the spec must have it). The player names
  // arguments with the literals of the call table, which the linker keeps
  // once: their address mostly finds them.
  const Value& arg(const char* name) const {
    for (int k = 0; k < spec->arg_count; ++k)
      if (spec->args[k].name == name) return args[static_cast<size_t>(k)];
    return arg_named(name);
  }
  // The same, by the name's text.
  const Value& arg_named(const char* name) const;
};

struct ScriptError {
  int line = 0;
  int column = 0;
  std::string message;
};

struct Script {
  std::string source;  // the name errors give for the text ("-" reads as "<stdin>")
  std::vector<Call> calls;
  // Where a quoted text first holds bytes that are not UTF-8 (line 0:
  // nowhere), and which: text written in another encoding (escapes are
  // taken as they are written).
  ScriptError not_utf8;
  // Whether that text looks like text of a script Latin-1 does not write
  // (runs of bytes past ASCII, as Shift-JIS, GBK or a Cyrillic encoding
  // write them), rather than Latin text (a letter past ASCII here and
  // there).
  bool not_latin = false;
};

// Parses script text. On an error returns false with `error` set; `script`
// then holds the calls parsed before it.
bool parse_script(const std::string& text, const std::string& source, Script* script, ScriptError* error);

// Parses the script in `file` (from its start, whatever the stream's
// position) line by line as parse_script parses a text, handing each call
// to `each` in place of keeping it, so that memory does not grow with the
// script: the file is read in large blocks, its lines are spans of them. An answer of false from `each` stops the parse
// (true is then returned). On an error returns false with `error` set.
// `not_utf8`, when given, learns where a quoted text first holds bytes
// that are not UTF-8 (line 0: nowhere), and `not_latin` whether they look
// like text of a script Latin-1 does not write (Script::not_latin).
bool parse_script_file(std::FILE* file, const std::string& source, const std::function<bool(Call&)>& each,
                       ScriptError* error, ScriptError* not_utf8 = nullptr, bool* not_latin = nullptr);

// Parses a script a line at a time, as parse_script parses a text. A line
// that holds an error adds nothing and leaves the script as it was (its
// number still counts), so that the lines after it are checked against
// the calls before it: a program that makes scripts keeps what parses.
class ScriptBuilder {
 public:
  ScriptBuilder(Script* script, const std::string& source);
  ~ScriptBuilder();
  ScriptBuilder(const ScriptBuilder&) = delete;
  ScriptBuilder& operator=(const ScriptBuilder&) = delete;
  // Adds one line (without its line end); false with `error` set when the
  // line holds an error.
  bool add_line(const std::string& line, ScriptError* error);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// "source:line:column: message", the form every script error is reported in.
std::string format_error(const std::string& source, const ScriptError& error);
// The script as a command that a message suggests names it: its file
// (shown as messages show outside text), or SCRIPT for standard input.
std::string script_in_command(const std::string& source);

// The `code` of draw-aggregate and rewrite-aggregate when none is given
// (the word "natural"), and the code it stands for: what an aggregate of
// the kind naturally draws (points as dots, lines as lines, boxes and arcs
// outlined).
constexpr int32_t kNaturalAggregateCode = INT32_MIN;
int32_t natural_aggregate_code(int64_t kind);

// Element fields per aggregate kind (0 points ... 5), the number of values
// an element of that kind takes in a values list.
int aggregate_fields(int64_t kind);

// The attribute text of a `link` or `tooltip` call: its attributes= text, or
// HREF=, ALT=, TITLE= and TARGET= parts made from the other arguments, each
// value in double quotes (single quotes when it holds a double quote).
// False with `problem` set when a value holds both kinds of quote.
bool area_attributes(const Call& call, std::string* text, std::string* problem);

// `text` with its ASCII letters in lower case.
std::string lower_case(std::string_view text);

}  // namespace svgplay
