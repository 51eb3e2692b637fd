/*
 * Checks SVG text in two layers: libxml2 parses it into a tree, then a walk over that tree hands
 * the d attribute of path, glyph and missing-glyph elements to a small hand-written reader of the
 * path grammar. Answers are strings, empty for sound, and the first error found ends the search
 * and is passed up to the caller. A parsed tree belongs to whoever called the parse helper and
 * must be freed there. Inflating compressed data stands apart and shares nothing with these
 * checks.
 */
#include "svg_check.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <zlib.h>

#include <cctype>
#include <cstring>
#include <string>

namespace zoltest {

std::string inflated(const std::string& data, int window_bits, std::string* error) {
  z_stream z{};
  if (inflateInit2(&z, window_bits) != Z_OK) {
    *error = "inflateInit2 failed";
    return "";
  }
  // zlib declares its input pointer without const, though inflate only reads through it.
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  std::string text;
  int status = Z_OK;
  // Z_OK means progress was made and more may come. A truncated stream ends the loop too: with no
  // input left, inflate answers Z_BUF_ERROR, so the loop cannot spin.
  while (status == Z_OK) {
    char chunk[65536];
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = sizeof chunk;
    status = inflate(&z, Z_NO_FLUSH);
    text.append(chunk, sizeof chunk - z.avail_out);
  }
  // Decoding stops at the first stream end, so a second GZIP member after it counts as left-over
  // bytes.
  const uInt left = z.avail_in;
  inflateEnd(&z);
  error->clear();
  if (status != Z_STREAM_END)
    *error = "the stream does not end soundly (zlib status " + std::to_string(status) + ")";
  else if (left != 0)
    *error = std::to_string(left) + " bytes after the end of the stream";
  return text;
}

namespace {

void silent(void*, const char*, ...) {}

// A recursive-descent reader of the SVG 1.1 path data grammar.
class PathReader {
 public:
  explicit PathReader(const std::string& d) : s_(d) {}

  std::string check() {
    skip_wsp();
    // Empty or blank path data is accepted: it draws nothing.
    if (at_end()) return "";
    if (s_[i_] != 'M' && s_[i_] != 'm') return fail("path data must begin with a moveto");
    while (!at_end()) {
      const char c = s_[i_++];
      skip_wsp();
      std::string err;
      switch (c) {
        case 'M': case 'm': case 'L': case 'l': case 'T': case 't':
          err = sequence(2, false); break;
        case 'H': case 'h': case 'V': case 'v':
          err = sequence(1, false); break;
        case 'C': case 'c':
          err = sequence(6, false); break;
        case 'S': case 's': case 'Q': case 'q':
          err = sequence(4, false); break;
        case 'A': case 'a':
          err = sequence(7, true); break;
        case 'Z': case 'z':
          break;
        default:
          // Steps back over the character just taken, so that the offset in the message points at
          // it.
          --i_;
          return fail("unknown command");
      }
      if (!err.empty()) return err;
      skip_wsp();
    }
    return "";
  }

 private:
  bool at_end() const { return i_ >= s_.size(); }
  static bool wsp(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
  void skip_wsp() {
    while (!at_end() && wsp(s_[i_])) ++i_;
  }
  void skip_comma_wsp() {
    skip_wsp();
    if (!at_end() && s_[i_] == ',') {
      ++i_;
      skip_wsp();
    }
  }
  std::string fail(const char* what) const {
    return std::string(what) + " at offset " + std::to_string(i_) + " in \"" + s_ + "\"";
  }
  // Digits are counted on both sides of the point together, so "5." and ".5" pass while "." fails.
  // On failure the position is put back to where the number began.
  bool number() {
    const size_t start = i_;
    if (!at_end() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
    size_t digits = 0;
    while (!at_end() && std::isdigit(static_cast<unsigned char>(s_[i_]))) ++i_, ++digits;
    if (!at_end() && s_[i_] == '.') {
      ++i_;
      while (!at_end() && std::isdigit(static_cast<unsigned char>(s_[i_]))) ++i_, ++digits;
    }
    if (digits == 0) {
      i_ = start;
      return false;
    }
    if (!at_end() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      const size_t e = i_++;
      if (!at_end() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
      size_t exp = 0;
      while (!at_end() && std::isdigit(static_cast<unsigned char>(s_[i_]))) ++i_, ++exp;
      // An "e" without digits after it is not part of the number: "1e" reads as 1 and leaves the
      // "e" to be met as a command.
      if (exp == 0) i_ = e;
    }
    return true;
  }
  // Takes exactly one character, so arc flags written together as "01" read as 0 and then 1, where
  // number() would take both digits at once.
  bool flag() {
    if (!at_end() && (s_[i_] == '0' || s_[i_] == '1')) {
      ++i_;
      return true;
    }
    return false;
  }
  // One or more groups of n arguments (arcs: flags at places 3 and 4).
  std::string sequence(int n, bool arc) {
    for (int group = 0;; ++group) {
      for (int k = 0; k < n; ++k) {
        // The separator may be missing: "10-5" reads as 10 and then -5, as the sign starts a new
        // number.
        if (k > 0) skip_comma_wsp();
        // Arc radii are nonnegative numbers, the flags single digits.
        if (arc && k < 2 && !at_end() && s_[i_] == '-') return fail("expected a nonnegative radius");
        const bool ok = arc && (k == 3 || k == 4) ? flag() : number();
        if (!ok) {
          // A later group that fails at its first argument, such as a lone ".", ends the sequence
          // without error; check() then meets that character and reports an unknown command.
          if (group > 0 && k == 0) return "";
          return fail(arc && (k == 3 || k == 4) ? "expected an arc flag" : "expected a number");
        }
      }
      // A comma is used up only when another group follows. In "L1 1,Z" the position returns to
      // the comma, which check() then refuses.
      const size_t mark = i_;
      skip_comma_wsp();
      if (at_end() || !(s_[i_] == '+' || s_[i_] == '-' || s_[i_] == '.' ||
                        std::isdigit(static_cast<unsigned char>(s_[i_])))) {
        i_ = mark;
        return "";
      }
    }
  }

  // A reference, not a copy: the string must outlive the reader.
  const std::string& s_;
  size_t i_ = 0;
};

// Goes through siblings in a loop and children by recursion, so errors come in document order and
// the stack grows only with nesting depth.
std::string walk(xmlNode* node) {
  for (; node != nullptr; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    const char* name = reinterpret_cast<const char*>(node->name);
    if (std::strcmp(name, "path") == 0 || std::strcmp(name, "glyph") == 0 ||
        std::strcmp(name, "missing-glyph") == 0) {
      // xmlGetProp returns a copy that must be freed with xmlFree, done here before any return; an
      // element without the attribute passes.
      xmlChar* d = xmlGetProp(node, reinterpret_cast<const xmlChar*>("d"));
      if (d != nullptr) {
        std::string err = path_data_error(reinterpret_cast<const char*>(d));
        xmlFree(d);
        if (!err.empty()) return std::string("<") + name + "> d: " + err;
      }
    }
    std::string err = walk(node->children);
    if (!err.empty()) return err;
  }
  return "";
}

// Sets the error only when it returns null; otherwise the caller owns the document.
xmlDoc* parse(const std::string& text, std::string* error) {
  xmlSetGenericErrorFunc(nullptr, silent);
  xmlDoc* doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "document.svg", nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR);
  if (doc == nullptr) {
    const xmlError* e = xmlGetLastError();
    *error = e != nullptr && e->message != nullptr
                 ? "line " + std::to_string(e->line) + ": " + e->message
                 : std::string("not well-formed");
    while (!error->empty() && error->back() == '\n') error->pop_back();
  }
  return doc;
}

}  // namespace

std::string xml_error(const std::string& text) {
  std::string error;
  xmlDoc* doc = parse(text, &error);
  if (doc != nullptr) xmlFreeDoc(doc);
  return error;
}

std::string path_data_error(const std::string& d) { return PathReader(d).check(); }

std::string svg_error(const std::string& text) {
  std::string error;
  xmlDoc* doc = parse(text, &error);
  if (doc == nullptr) return error;
  // The walk's answer is a string of its own, so it stays valid once the tree is freed.
  error = walk(xmlDocGetRootElement(doc));
  xmlFreeDoc(doc);
  return error;
}

}  // namespace zoltest
