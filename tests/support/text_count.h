// Counting what a test's text holds.
#pragma once

#include <cstddef>
#include <string>

namespace zoltest {

// The number of times `what` occurs in `text`, overlapping occurrences
// each counted.
size_t occurrences(const std::string& text, const std::string& what);

}  // namespace zoltest
