// Call scripts: the parser. Each line's tokens become a call; the checks
// that span arguments, and the objects a script makes and releases.
#include "script.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "host/link_areas.h"
#include "host/pictures.h"
#include "host_encodings.h"
#include "script_parsing.h"
#include "zolhost.h"

namespace svgplay {

std::string lower_case(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

using namespace parsing;

namespace {

// ---------------------------------------------------------- call checks

int arg_index(const CallSpec& spec, std::string_view name) {
  for (int k = 0; k < spec.arg_count; ++k)
    if (same_name(spec.args[k].name, name)) return k;
  return -1;
}

// The edit distance of two words, a swap of two neighbours counting as one
// edit.
size_t edit_distance(const std::string& a, const std::string& b) {
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

// The call name nearest to an unknown one, letters compared without case,
// when it is close (at most two edits, and fewer than half the word), else
// one the word begins with or begins.
std::string nearest_call(std::string_view name) {
  if (name.size() > 64) return "";
  const std::string lower = lower_case(name);
  std::string best;
  size_t best_distance = 3;
  for (const CallSpec& spec : call_table()) {
    const size_t distance = edit_distance(lower, spec.name);
    if (distance < best_distance && distance * 2 < name.size()) {
      best_distance = distance;
      best = spec.name;
    }
  }
  // Else a call whose name the word begins with, or begins, the longest
  // ("rectangle" for "rect"), when it has three letters at least.
  if (best.empty()) {
    for (const CallSpec& spec : call_table()) {
      const std::string_view call = spec.name;
      const std::string_view shorter = call.size() < lower.size() ? call : std::string_view(lower);
      const std::string_view longer = call.size() < lower.size() ? std::string_view(lower) : call;
      if (shorter.size() >= 3 && longer.substr(0, shorter.size()) == shorter && call.size() > best.size())
        best = spec.name;
    }
  }
  return best;
}

std::string arg_names(const CallSpec& spec) {
  std::string out;
  for (int k = 0; k < kMaxArgs && spec.args[k].name != nullptr; ++k) {
    if (!out.empty()) out += ' ';
    out += spec.args[k].name;
  }
  return out.empty() ? "no arguments" : out;
}

// Makes `call` ready for a call of `count` arguments, keeping the memory
// its values hold: values past the `count` first stay from earlier calls
// (a call kept in a script is cut to its own).
void reset_call(Call& call, size_t count) {
  if (call.args.size() < count) call.args.resize(count);
  for (size_t k = 0; k < count; ++k) {
    Value& v = call.args[k];
    v.given = false;
    v.column = 0;
    v.number = 0;
    v.is_number = false;
    v.text.clear();
    v.rgb[0] = v.rgb[1] = v.rgb[2] = 0;
    v.pixel_bytes = 0;
    v.list.clear();
    v.names.clear();
  }
}

// Makes the state's call a call of `spec` written at `column`.
Call& begin_call(ParseState& st, const CallSpec* spec, int column) {
  Call& call = st.call;
  call.spec = spec;
  call.line = st.line;
  call.column = column;
  reset_call(call, static_cast<size_t>(spec->arg_count));
  return call;
}

// Finishes a call whose given values are taken: the fallbacks of those left
// out, the checks across arguments, the objects it makes and releases; then
// hands it on (or keeps it in the script).
bool finish_call(ParseState& st, Call& call) {
  const CallSpec* spec = call.spec;
  const int count = spec->arg_count;
  for (int k = 0; k < count; ++k) {
    Value& value = call.args[static_cast<size_t>(k)];
    if (value.given) continue;
    const ArgSpec& arg = spec->args[k];
    if (arg.fallback == nullptr) {
      std::string message = std::string("'") + spec->name + "' needs argument '" + arg.name + "' (it takes " +
                            arg_names(*spec) + ")";
      if (st.line_has_comment) message += "; note that '#' begins a comment";
      return st.fail(call.column, message);
    }
    if (!convert(st, arg, arg.fallback, call.column, &value)) return false;
  }
  if (!check_call(st, call)) return false;
  note_objects(st, call);
  if (st.each != nullptr) {
    if ((*st.each)(call)) return true;
    st.stopped = true;
    return false;
  }
  call.args.resize(static_cast<size_t>(count));
  st.script->calls.push_back(std::move(call));
  call.args.clear();
  return true;
}

// Whether a bare word is made of numbers and commas, as a list's items.
bool number_word(const Token& token) {
  if (token.quoted || !token.name.empty() || token.word.empty()) return false;
  bool digit = false;
  for (const char c : token.word) {
    if (is_digit(c)) digit = true;
    else if (c != ',' && c != '-' && c != '+') return false;
  }
  return digit;
}

// The cause of a line's failure when a list of numbers was written with
// blanks (points=0 0 50 50): the list took its first number, and the
// numbers after it became the values of the arguments after it, or values
// without a name. "" when the line holds no such list.
std::string list_with_blanks(const CallSpec& spec, const Tokens& tokens) {
  int next_positional = 0;
  for (size_t t = 1; t < tokens.count; ++t) {
    const Token& token = tokens[t];
    const int k = token.name.empty() ? next_positional++ : arg_index(spec, token.name);
    if (k < 0 || k >= spec.arg_count) return "";
    const ArgSpec& arg = spec.args[k];
    if ((arg.type != ArgType::Integers && arg.type != ArgType::Shorts) || token.quoted) continue;
    size_t end = t + 1;
    while (end < tokens.count && number_word(tokens[end])) ++end;
    if (end == t + 1) continue;
    std::string joined(token.word);
    for (size_t j = t + 1; j < end; ++j) {
      joined += ',';
      joined += tokens[j].word;
    }
    std::string cause = std::string(": '") + arg.name + "' is a list, its values separated by commas without "
                        "blanks (" + arg.name + "=" + shown(joined) + ")";
    if (token.name.empty()) cause += ", and the values after its first were taken for the arguments after it";
    return cause;
  }
  return "";
}

// Parses one line's tokens into a call.
bool parse_call(ParseState& st, const Tokens& tokens) {
  const Token& head = tokens[0];
  if (!head.name.empty() || head.quoted) return st.fail(head.name.empty() ? head.column : head.name_column, "expected a call name");
  const CallSpec* spec = find_call(head.word);
  if (spec == nullptr) {
    std::string message = "unknown call '" + shown(head.word) + "'";
    const std::string near = nearest_call(head.word);
    if (head.word.substr(0, 2) == "//")
      message += ": a comment begins with '#'";
    else if (!near.empty())
      message += " (did you mean '" + near + "'?" + (same_name(near.c_str(), lower_case(head.word)) ? " call names are lower case)" : ")");
    return st.fail(head.column, message);
  }
  const int count = spec->arg_count;
  Call& call = begin_call(st, spec, head.column);

  int next_positional = 0;
  bool named_seen = false;
  for (size_t t = 1; t < tokens.count; ++t) {
    const Token& token = tokens[t];
    int k = -1;
    if (token.name.empty()) {
      if (named_seen) {
        // The rest of a value with a blank that was not quoted.
        const Token& before = tokens[t - 1];
        const int named = before.name.empty() ? -1 : arg_index(*spec, before.name);
        if (named >= 0 && spec->args[named].type == ArgType::Text) {
          std::string whole(before.value());
          for (size_t k = t; k < tokens.count && tokens[k].name.empty(); ++k) {
            whole += ' ';
            whole += tokens[k].value();
          }
          std::string message("a value without a name cannot follow a name=value argument: a value with a blank "
                              "is quoted (");
          message += before.name;
          message += "=\"";
          message += shown(whole);
          message += "\")";
          return st.fail(token.column, message);
        }
        return st.fail(token.column,
                       "a value without a name cannot follow a name=value argument" + list_with_blanks(*spec, tokens));
      }
      if (next_positional >= count)
        return st.fail(token.column, "too many arguments for '" + std::string(spec->name) + "' (it takes " +
                                         arg_names(*spec) + ")" + list_with_blanks(*spec, tokens));
      k = next_positional++;
    } else {
      named_seen = true;
      k = arg_index(*spec, token.name);
      if (k < 0)
        return st.fail(token.name_column, std::string("'") + spec->name + "' has no argument '" +
                                              std::string(token.name) + "' (it takes " + arg_names(*spec) + ")");
    }
    Value& value = call.args[static_cast<size_t>(k)];
    if (value.given)
      return st.fail(token.name.empty() ? token.column : token.name_column,
                     "argument '" + std::string(spec->args[k].name) + "' is given twice" +
                         list_with_blanks(*spec, tokens));
    if (!convert(st, spec->args[k], token.value(), token.column, &value)) return false;
    value.given = true;
  }
  if (finish_call(st, call)) return true;
  // A check across the arguments (points that are no pairs) fails for the
  // list's blanks.
  if (!st.stopped) st.error->message += list_with_blanks(*spec, tokens);
  return false;
}

// The common line straight from its text, with no tokens made: bare words
// of printable ASCII (a call name, values in order, then name=value ones),
// each value converted as it is met. False when the line is not such a
// line, when it holds an error before its values are all taken, or when
// the call fails its checks: the lexer and parse_call then take the whole
// line again, so that what a line answers and every message stay theirs.
// Otherwise the call is finished as parse_call finishes it and `*ok` is
// the answer.
bool parse_plain_line(ParseState& st, std::string_view text, bool* ok) {
  const char* s = text.data();
  const size_t n = text.size();
  size_t i = 0;
  while (i < n && is_blank(s[i])) ++i;
  size_t p = i;
  while (p < n && plain_word_byte(static_cast<unsigned char>(s[p]))) ++p;
  if (p == i || s[i] == '#' || (p < n && !is_blank(s[p]))) return false;
  const CallSpec* spec = find_call(std::string_view(s + i, p - i));
  if (spec == nullptr) return false;
  const int count = spec->arg_count;
  Call& call = begin_call(st, spec, static_cast<int>(i) + 1);
  int next_positional = 0;
  bool named_seen = false;
  for (i = p;; i = p) {
    while (i < n && is_blank(s[i])) ++i;
    if (i == n) break;
    if (s[i] == '#') {
      st.line_has_comment = true;
      break;
    }
    p = i;
    while (p < n && plain_word_byte(static_cast<unsigned char>(s[p]))) ++p;
    int k = -1;
    size_t start = i;
    if (p < n && s[p] == '=') {
      k = arg_index(*spec, std::string_view(s + i, p - i));
      if (k < 0) return false;
      named_seen = true;
      // A value may hold "=".
      start = p + 1;
      for (p = start; p < n && (plain_word_byte(static_cast<unsigned char>(s[p])) || s[p] == '='); ++p) {
      }
    } else {
      if (named_seen || next_positional >= count) return false;
      k = next_positional++;
    }
    if (p < n && !is_blank(s[p])) return false;
    Value& value = call.args[static_cast<size_t>(k)];
    if (value.given) return false;
    if (!convert(st, spec->args[k], std::string_view(s + start, p - start), static_cast<int>(start) + 1, &value))
      return false;
    value.given = true;
  }
  *ok = finish_call(st, call);
  // A call that fails its checks is taken again too: its message may gain
  // what the words tell (a list written with blanks).
  return *ok || st.stopped;
}

// Parses one line (without its line end; a last "\r" is dropped, and a
// byte-order mark before the first).
bool parse_line(ParseState& st, Tokens& tokens, std::string_view line) {
  constexpr size_t kHead = 16;
  if (st.head.size() < kHead) {
    st.head.append(line.substr(0, kHead - st.head.size()));
    if (st.head.size() < kHead) st.head += '\n';
  }
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (st.line == 0 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
  ++st.line;
  // A script in UTF-16 or UTF-32 is named as such, as a registry file is.
  if (st.line == 1)
    if (const char* wide = zolhost::wide_encoding(line)) {
      const std::string file = script_in_command(st.script->source);
      return st.fail(1, std::string("the script is in ") + wide + " (its byte-order mark says so): scripts are read "
                        "as UTF-8; convert it (iconv -f " + wide + " -t UTF-8 " + file + " > NEW.play, or save it as "
                        "UTF-8 in an editor)");
    }
  st.line_has_comment = false;
  bool ok = false;
  if (parse_plain_line(st, line, &ok)) return ok;
  st.line_has_comment = false;
  return lex_line(st, line, &tokens) && (tokens.empty() || parse_call(st, tokens));
}

// The lines of a file, read from its start in large blocks: each line is a
// span of the block, and only a line the block's end cuts is moved (to the
// block's start) before the next read. The lines are those parse_script
// cuts from the whole text: a last line without its line end is a line,
// and so is the empty rest after a last line end.
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd), block_(kBlock) {}

  // The next line, without its line end; false after the last.
  bool next(std::string_view* line) {
    if (done_) return false;
    while (true) {
      const char* start = block_.data() + begin_;
      const size_t length = end_ - begin_;
      if (const auto* found = static_cast<const char*>(std::memchr(start, '\n', length))) {
        *line = std::string_view(start, static_cast<size_t>(found - start));
        begin_ += line->size() + 1;
        return true;
      }
      if (at_end_) {
        *line = std::string_view(start, length);
        done_ = true;
        return true;
      }
      fill();
    }
  }

  // The reason a read failed (an errno value), or 0.
  int error() const { return error_; }

 private:
  static constexpr size_t kBlock = size_t{1} << 18;

  // Moves the cut line to the block's start (the block doubles when the
  // line fills it) and reads after it.
  void fill() {
    if (begin_ > 0) {
      std::memmove(block_.data(), block_.data() + begin_, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
    }
    if (end_ == block_.size()) block_.resize(block_.size() * 2);
    ssize_t n;
    do {
      n = ::pread(fd_, block_.data() + end_, block_.size() - end_, offset_);
    } while (n < 0 && errno == EINTR);
    if (n < 0) error_ = errno;
    if (n <= 0) {
      at_end_ = true;
      return;
    }
    offset_ += n;
    end_ += static_cast<size_t>(n);
  }

  int fd_;
  std::vector<char> block_;
  size_t begin_ = 0;  // the next line's start
  size_t end_ = 0;    // the end of what was read
  off_t offset_ = 0;  // the file's next byte to read
  bool at_end_ = false;
  bool done_ = false;
  int error_ = 0;
};

}  // namespace

// ------------------------------------------------------------- interface

const Value& Call::arg_named(const char* name) const {
  const int k = arg_index(*spec, std::string_view(name));
  if (k < 0) throw std::logic_error(std::string("svgplay: call '") + spec->name + "' has no argument " + name);
  return args[static_cast<size_t>(k)];
}

bool area_attributes(const Call& call, std::string* text, std::string* problem) {
  const Value* raw = call.spec->id == CallId::Link ? &call.arg("attributes") : nullptr;
  if (raw != nullptr && raw->given) {
    *text = raw->text;
    return true;
  }
  static const char* const kKeys[][2] = {{"href", "HREF"}, {"alt", "ALT"}, {"title", "TITLE"}, {"target", "TARGET"}};
  text->clear();
  for (const auto& key : kKeys) {
    if (arg_index(*call.spec, key[0]) < 0) continue;
    const Value& v = call.arg(key[0]);
    if (!v.given) continue;
    char quote = '"';
    if (v.text.find('"') != std::string::npos) {
      if (v.text.find('\'') != std::string::npos) {
        *problem = std::string("the ") + key[0] +
                   " value holds both kinds of quote; give the whole text with attributes=...";
        return false;
      }
      quote = '\'';
    }
    if (!text->empty()) *text += ' ';
    *text += std::string(key[1]) + "=" + quote + v.text + quote;
  }
  return true;
}

bool parse_script(const std::string& text, const std::string& source, Script* script, ScriptError* error) {
  script->source = source;
  script->calls.clear();
  script->not_utf8 = ScriptError{};
  script->not_latin = false;
  ParseState st;
  st.script = script;
  st.error = error;
  if (text.size() > (size_t{1} << 30)) {
    st.line = 1;
    return st.fail(1, "the script is larger than 1 GiB");
  }
  const std::string_view all(text);
  size_t start = 0;
  Tokens tokens;
  while (true) {
    size_t end = all.find('\n', start);
    if (end == std::string_view::npos) end = all.size();
    if (!parse_line(st, tokens, all.substr(start, end - start))) return false;
    if (end == all.size()) break;
    start = end + 1;
  }
  return true;
}

struct ScriptBuilder::State {
  ParseState parse;
  Tokens tokens;
  ScriptError error;
};

ScriptBuilder::ScriptBuilder(Script* script, const std::string& source) : state_(std::make_unique<State>()) {
  script->source = source;
  script->calls.clear();
  script->not_utf8 = ScriptError{};
  script->not_latin = false;
  state_->parse.script = script;
  state_->parse.error = &state_->error;
}

ScriptBuilder::~ScriptBuilder() = default;

bool ScriptBuilder::add_line(const std::string& text, ScriptError* error) {
  // The objects are noted only once the whole call is checked: a line
  // refused leaves them as they were.
  if (parse_line(state_->parse, state_->tokens, text)) return true;
  if (error != nullptr) *error = state_->error;
  return false;
}

bool parse_script_file(std::FILE* file, const std::string& source, const std::function<bool(Call&)>& each,
                       ScriptError* error, ScriptError* not_utf8, bool* not_latin) {
  Script script;
  script.source = source;
  ParseState st;
  st.script = &script;
  st.error = error;
  st.each = &each;
  struct stat info{};
  if (::fstat(::fileno(file), &info) == 0 && info.st_size > (off_t{1} << 30)) {
    st.line = 1;
    return st.fail(1, "the script is larger than 1 GiB");
  }
  LineReader reader(::fileno(file));
  Tokens tokens;
  bool ok = true;
  std::string_view line;
  while (reader.next(&line)) {
    if (!parse_line(st, tokens, line)) {
      ok = st.stopped;
      break;
    }
  }
  if (not_utf8 != nullptr) *not_utf8 = script.not_utf8;
  if (not_latin != nullptr) *not_latin = script.not_latin;
  if (ok && reader.error() != 0) {
    st.line = 0;
    return st.fail(0, std::string("cannot read ") + zolhost::printable_text(source) + ": " + std::strerror(reader.error()));
  }
  return ok;
}

std::string format_error(const std::string& source, const ScriptError& error) {
  return zolhost::printable_text(source) + ":" + std::to_string(error.line) + ":" + std::to_string(error.column) + ": " +
         error.message;
}

std::string script_in_command(const std::string& source) {
  return source == "<stdin>" ? std::string("SCRIPT") : zolhost::printable_text(source);
}

}  // namespace svgplay
