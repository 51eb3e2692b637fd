// The names of a table's rows, for the failures of the cases they hold.
//
// PrintTo: a row printed as its name, what GoogleTest says of a failing
// parameterised case's parameter ("where GetParam() = (Ascii, true)") in
// place of the row's bytes, for every row type with a `name` member.
//
// GoogleTest finds a PrintTo in the namespace of the row's type. This one
// is in zoltest's unnamed namespace, which a file's own unnamed namespace
// in zoltest is, so that including this header is all a test file whose
// rows live there needs; rows elsewhere take it by
// `using zoltest::PrintTo;` in their own namespace.
#pragma once

#include <iterator>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>

namespace zoltest {
namespace {

template <class Row>
  requires requires(const Row& row) { std::string_view(row.name); }
void PrintTo(const Row& row, std::ostream* os) {
  if constexpr (std::is_pointer_v<std::remove_cvref_t<decltype(row.name)>>) {
    if (row.name == nullptr) {
      *os << "(a row without a name)";
      return;
    }
  }
  *os << std::string_view(row.name);
}

// A row without a name, named by its place in its table, from 1: what a
// loop over the rows traces, SCOPED_TRACE(row_of(cases, c)), so that a
// failure says "row 3 of 7".
template <class Table, class Row>
std::string row_of(const Table& table, const Row& row) {
  const auto place = &row - std::data(table);
  return "row " + std::to_string(place + 1) + " of " + std::to_string(std::size(table));
}

}  // namespace
}  // namespace zoltest
