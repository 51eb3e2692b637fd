// Small scripts whose documents are compared byte for byte with the ones
// kept beside them: tests/e2e/golden/NAME.play is replayed by svgplay (with
// the registry file NAME.reg when there is one) and must write exactly
// tests/e2e/golden/NAME.svg.
//
// After a deliberate change of the output, write the kept documents anew
// and look at the difference before committing it:
//
//   ZOL_UPDATE_GOLDEN=1 ctest --test-dir build -R e2e
//   git diff tests/e2e/golden
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "svg_check.h"
#include "svgplay_support.h"

namespace e2etest {
namespace {

const std::string kGolden = std::string(ZOL_SOURCE_DIR) + "/tests/e2e/golden";

bool updating() {
  const char* v = std::getenv("ZOL_UPDATE_GOLDEN");
  return v != nullptr && std::string(v) == "1";
}

// The byte at which two texts first differ, with the lines around it.
std::string first_difference(const std::string& got, const std::string& want) {
  size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  const size_t from = want.rfind('\n', i == 0 ? 0 : i - 1);
  const size_t start = from == std::string::npos ? 0 : from + 1;
  return "first difference at byte " + std::to_string(i) + "\n  got:  " + got.substr(start, i - start + 60) +
         "\n  want: " + want.substr(start, i - start + 60);
}

TEST(Golden, EveryScriptWritesItsKeptDocument) {
  const zoltest::TempFolder temp("svgplay-golden");
  const std::string& folder = temp.path();
  std::vector<std::filesystem::path> scripts;
  for (const auto& entry : std::filesystem::directory_iterator(kGolden))
    if (entry.path().extension() == ".play") scripts.push_back(entry.path());
  ASSERT_FALSE(scripts.empty());
  for (const std::filesystem::path& script : scripts) {
    SCOPED_TRACE(script.filename().string());
    const std::string output = folder + "/" + script.stem().string() + ".svg";
    std::vector<std::string> args = {script.string(), "-o", output};
    std::filesystem::path registry = script;
    registry.replace_extension(".reg");
    if (std::filesystem::exists(registry)) args.insert(args.end(), {"--registry", registry.string()});
    const zoltest::ProgramRun run = svgtest::run_svgplay(args, folder);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string got = zoltest::read_file(output);
    EXPECT_SVG_SOUND(got);
    std::filesystem::path kept = script;
    kept.replace_extension(".svg");
    if (updating()) zoltest::write_file(kept.string(), got);
    ASSERT_TRUE(std::filesystem::exists(kept)) << "no kept document; write it with ZOL_UPDATE_GOLDEN=1";
    const std::string want = zoltest::read_file(kept.string());
    EXPECT_TRUE(got == want) << first_difference(got, want);
  }
}

}  // namespace
}  // namespace e2etest
