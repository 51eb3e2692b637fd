// Helpers of the svgplay tests.
#include "svgplay_support.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace svgtest {

std::string make_folder(const std::string& name) {
  const std::string path = ::testing::TempDir() + "svgplay-" + std::to_string(::getpid()) + "-" + name;
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path);
  return path;
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

Run run_program(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                const std::string& input) {
  const std::string in = cwd + "/.stdin", out = cwd + "/.stdout", err = cwd + "/.stderr";
  write_file(in, input);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  Run run;
  pid_t pid = 0;
  if (posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int raw = 0;
    waitpid(pid, &raw, 0);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  run.out = read_file(out);
  run.err = read_file(err);
  return run;
}

Run run_svgplay(const std::vector<std::string>& args, const std::string& cwd, const std::string& input) {
#ifdef ZOL_SVGPLAY
  return run_program(ZOL_SVGPLAY, args, cwd, input);
#else
  const char* build = std::getenv("ZOL_BUILD_DIR");
  return run_program(std::string(build != nullptr ? build : ".") + "/svgplay", args, cwd, input);
#endif
}

void write_png(const std::string& path, int width, int height, int channels, const std::vector<unsigned char>& pixels) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr)) << image.message;
}

std::string readme_calls() {
  const std::string readme = read_file(std::string(ZOL_SOURCE_DIR) + "/README.md");
  const size_t start = readme.find("```play\n");
  if (start == std::string::npos) return "";
  const size_t body = start + 8;
  const size_t end = readme.find("```\n", body);
  return readme.substr(body, end == std::string::npos ? std::string::npos : end - body);
}

}  // namespace svgtest
