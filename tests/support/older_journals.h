// What a run of an earlier build leaves at a destination when it is
// stopped inside the placing of a set, written as that build wrote it: its
// journal (of version 3, of version 2, or of the first format, version 1),
// its lock file, its kept and second names and its new files, after any
// change of a name the placing makes. The tests of settling cannot run an
// earlier build; this writes its files byte for byte as it did (the
// formats at the head of host/files/journal.cpp); and the way out a
// refusal of a journal offers.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace zoltest {

// A set an earlier build placed in one folder: its document and images,
// each with its new bytes; what stood at their names before stays there
// until the placing reaches it.
struct OlderSet {
  std::string folder;    // the destination's folder, an absolute path
  std::string document;  // the document's name there ("out.svg")
  std::string new_document;
  std::vector<std::pair<std::string, std::string>> images;  // {name, new bytes}, in the order placed
  // The new files unnamed, as written where the file system makes them
  // (a file not yet placed is then gone with its process), else under
  // ".zolpart-" names beside their targets.
  bool unnamed = true;
};

// How many steps placing `set` takes as a build that wrote journals of
// `version` placed it, each a change of a name: the journal written (and,
// version 3, renamed into place); for each image its earlier file linked
// to its kept name (where one stood), (version 3) its new file linked to
// its second name, and its new file renamed over its name; the same for
// the document (the commit); each kept name removed, and (version 3) each
// second name, the document's last; the journal removed. And the step
// after which the set is committed (the document's rename).
int older_placing_steps(int version, const OlderSet& set);
int older_commit_step(int version, const OlderSet& set);

// Leaves in the set's folder what a run of the build that wrote journals
// of `version` (1, 2 or 3) leaves once `steps` steps of placing `set` are
// done and it is stopped before the next: its lock file, its journal, its
// kept and second names and new files as they then stand. The run is a
// child process that has ended (its id is in its names).
void leave_older_placing(int version, const OlderSet& set, int steps);

// The ways out by hand that the refusals of a journal in `said` offer, in
// order: what follows "and remove the journal: " on a line, or the command
// of "remove it (...), or write elsewhere" (a refusal that cannot tell
// whether its set was committed offers two, the way for the new document
// first); offered_way_out, the first, empty when none is.
std::vector<std::string> offered_ways_out(const std::string& said);
std::string offered_way_out(const std::string& said);

}  // namespace zoltest
