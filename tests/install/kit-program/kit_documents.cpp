// The kit's checks of documents: drawn alone, in sequence and open at
// once on one host; a second opening; a forked child; what the host's
// picture is given before a document opens.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <zolpdsvg/host/status.h>
#include <zolpdsvg/host_files.h>
#include <zolpdsvg/host_link_areas.h>
#include <zolpdsvg/host_pictures.h>
#include <zolpdsvg/zolhost.h>

#include "kit_checks.h"
#include "kit_support.h"

namespace kit {

using namespace zolhost;

void alone(const std::string& dir) {
  for (char letter : {'a', 'b', 'c'}) {
    Host host;
    set_up(host);
    const Module module = load(host);
    if (letter != 'c') add_area(host, letter);
    Drawing(host, module, letter, dir + "/" + letter + ".svg").draw(std::string("alone ") + letter);
  }
}

// A, B, C and A again on one host, each given what it needs just before
// it begins, nothing cleared: each as drawn alone.
void sequence(const std::string& dir) {
  Host host;
  set_up(host);
  const Module module = load(host);
  int n = 0;
  for (char letter : {'a', 'b', 'c', 'a'}) {
    if (letter != 'c') add_area(host, letter);
    const std::string folder = dir + "/" + std::to_string(++n);
    make_folder(folder);
    Drawing(host, module, letter, folder + "/" + letter + ".svg").draw("document " + folder);
  }
  std::printf("link areas kept after the documents = %zu\n", link_areas(host).size());
}

void interleaved(const std::string& dir) {
  Host host;
  set_up(host);
  const Module module = load(host);
  Drawing a(host, module, 'a', dir + "/a.svg");
  Drawing b(host, module, 'b', dir + "/b.svg");
  fact("the two devices have output references of their own",
       a.device().output_reference() != b.device().output_reference());
  // Each call of A followed by the same call of B, from the openings to the
  // ends (B's document ends first). The hot spots are given while both are
  // open: each page takes those of its name.
  for (int n = 0; n + 1 < Drawing::kSteps; ++n) {
    expect(std::string("A step ") + std::to_string(n), a.step(n), kOk);
    expect(std::string("B step ") + std::to_string(n), b.step(n), kOk);
    if (n == 0) {
      add_area(host, 'a');
      add_area(host, 'b');
    }
  }
  report("end of B", b.step(Drawing::kSteps - 1));
  report("end of A", a.step(Drawing::kSteps - 1));
}

// Pages of the same name on two devices open at once: each document takes
// only what was given for its own device (A's hot spot before the
// openings, B's while both are open), as drawn alone; the next document on
// A's device, given nothing, takes none of the first's.
void same_name(const std::string& dir) {
  make_folder(dir + "/alone");
  for (char letter : {'a', 'b', 'c'}) {
    Host host;
    set_up(host);
    const Module module = load(host);
    if (letter != 'c') add_link_area(host, area_of(letter, "Sales"));
    Drawing(host, module, letter, dir + "/alone/" + letter + ".svg", Picture::kHost, "Sales")
        .draw(std::string("alone ") + letter);
  }
  make_folder(dir + "/together");
  Host host;
  set_up(host);
  const Module module = load(host);
  Drawing a(host, module, 'a', dir + "/together/a.svg", Picture::kDevice, "Sales");
  Drawing b(host, module, 'b', dir + "/together/b.svg", Picture::kDevice, "Sales");
  expect("A's hot spot", add_link_area(a.device(), area_of('a', "Sales")), kOk);
  for (int n = 0; n + 1 < Drawing::kSteps; ++n) {
    expect(std::string("A step ") + std::to_string(n), a.step(n), kOk);
    expect(std::string("B step ") + std::to_string(n), b.step(n), kOk);
    if (n == 0) expect("B's hot spot", add_link_area(b.device(), area_of('b', "Sales")), kOk);
  }
  report("end of A", a.step(Drawing::kSteps - 1));
  report("end of B", b.step(Drawing::kSteps - 1));
  std::printf("A's device keeps hot spots = %zu\n", link_areas(a.device()).size());
  a.next('c', dir + "/together/c.svg", "Sales");
  a.draw("C on A's device");
  std::printf("A's device keeps hot spots after C = %zu\n", link_areas(a.device()).size());
  std::printf("the host keeps hot spots = %zu\n", link_areas(host).size());
}

void second_open(const std::string& dir) {
  Host host;
  set_up(host);
  const Module module = load(host);
  add_area(host, 'a');
  Drawing a(host, module, 'a', dir + "/a.svg");
  for (int n = 0; n < Drawing::kSteps; ++n) {
    expect(std::string("step ") + std::to_string(n), a.step(n), kOk);
    if (n == 3) {
      DeviceHandle* h = a.handle();
      report("a second opening", module.dev.yuggpre(&h, nullptr, nullptr, 320, 200, 0, a.task().env()));
    }
  }
}

// A drawn up to its end; a child forked then returns (its host and
// devices unwind), exits, or ends the inherited document and returns;
// then the parent ends A. The child's answer is printed by the child.
// Returns true in the child, which then returns from main.
bool forked(const std::string& mode, bool earlier, const std::string& dir) {
  const std::string path = dir + "/a.svg";
  if (earlier) {
    std::ofstream(path) << "the earlier file\n";
  }
  Host host;
  set_up(host);
  host.set_echo(false);
  const Module module = load(host);
  add_area(host, 'a');
  Drawing a(host, module, 'a', path);
  for (int n = 0; n + 1 < Drawing::kSteps; ++n) expect("A step " + std::to_string(n), a.step(n), kOk);
  std::fflush(stdout);
  const pid_t child = ::fork();
  if (child == 0) {
    if (mode == "exits") std::exit(0);
    if (mode == "closes") report("the child's end of the inherited document", a.step(Drawing::kSteps - 1));
    return true;
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  fact("the child ended well", WIFEXITED(status) && WEXITSTATUS(status) == 0);
  report("the parent's end of the document", a.step(Drawing::kSteps - 1));
  std::string names;
  for (const std::string& name : folder_names(dir)) names += (names.empty() ? "" : " ") + name;
  std::printf("the folder holds = %s\n", names.c_str());
  fact("the host's temporary files are gone", temporary_file_count(host) == 0);
  return false;
}

// What the host's picture is given with no document open belongs to the
// next document that begins, A, and to no document that begins while A is
// open.
void given_before(const std::string& dir) {
  Host host;
  set_up(host);
  const Module module = load(host);
  set_page_name(host, page_of('a'));
  set_page_description(host, "The page of document a");
  add_area(host, 'a');
  Drawing a(host, module, 'a', dir + "/a.svg", Picture::kNone);
  Drawing b(host, module, 'b', dir + "/b.svg", Picture::kNone);
  expect("A's opening", a.step(0), kOk);
  expect("B's opening", b.step(0), kOk);
  for (int n = 1; n < Drawing::kSteps; ++n) expect("A step " + std::to_string(n), a.step(n), kOk);
  for (int n = 1; n < Drawing::kSteps; ++n) expect("B step " + std::to_string(n), b.step(n), kOk);
}

}  // namespace kit
