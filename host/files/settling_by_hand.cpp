// What a journal that is not acted on keeps, and the way to settle it by
// hand (host_set_delivery.h has the promise, set_settling.cpp how its
// files are told), for its refusal.
//
// Each entry it names as the set's own (never one its refusal calls
// foreign) is looked at as a settle looks at it, without reading any
// file's bytes, and what the way out does there said in one line. Before
// the commit: an earlier file that never left its name (its kept name a
// second link) loses its kept name; one whose name holds nothing, or the
// new file, goes back; a new file where nothing stood goes; another file at
// a name stays, and the earlier file kept for it goes (no kept name
// outlives its journal); what cannot be told here (the folder copied) is
// told when the way out runs, by the bytes of the file's second name: its
// new file (one file with it, or a copy) has the earlier file put back over
// it, anything else stays and the kept file goes. Past the commit the kept
// files go. Whether the commit came is known from the document, told as
// any new file is; else decided when the way out runs, by the document's
// second name; else (version 2, whose document has none, in a copy) by the
// order its run kept and removed its earlier files in; where that cannot
// tell either (every earlier file kept, every image placed), two ways are
// given, one for each, and the user who knows which document stands
// chooses. A kept name that holds another file than the earlier one stays,
// and so does a file it cannot tell where nothing stood. The second names,
// what its run left beside the set's names, and the journal go last, once
// every step is done: the next run then goes on. The steps are POSIX shell
// commands (single quotes, nothing a shell of its own adds), each guarded
// by what stands at its names, so that one that finds them changed stops
// before the journal goes. A small set's way is one command line; a large
// one's, or one whose names a message cannot show as they are, a script
// written beside the journal (its stem and kByHandEnding), never through a
// link: under a temporary name, renamed into place over nothing or over an
// earlier script of its own; it removes itself at its end, and a settle or
// a reclaim removes one whose journal is gone.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host_disk_writes.h"
#include "host_set_delivery.h"
#include "set_delivery_parts.h"
#include "zolhost.h"

namespace zolhost::delivery_detail {

namespace {

// The first bytes of a script of by_hand's: what tells it from another file.
constexpr char kScriptHead[] = "#!/bin/sh\n# zolhost: settles by hand the journal a stopped run left.\n";

// The longest one command line a message gives; a longer way is a script.
constexpr size_t kCommandMost = 2048;

// `text` as one word of a POSIX shell: in single quotes, a quote as '\''.
std::string quoted(const std::string& text) {
  std::string word = "'";
  for (const char c : text) {
    if (c == '\'')
      word += "'\\''";
    else
      word += c;
  }
  return word + "'";
}

// Whether a message shows `text` as it is (no control byte, no byte that
// is not UTF-8).
bool shows_as_it_is(const std::string& text) { return printable_text(text) == text; }

// `text` as one word a message shows and a POSIX shell reads back: quoted
// when it shows as it is, else the output of a printf of it, each other
// byte an octal escape (a trailing line end aside, which the shell drops).
std::string shown_word(const std::string& text) {
  if (shows_as_it_is(text)) return quoted(text);
  static const char kOctal[] = "01234567";
  std::string format;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\' || c == '%') {
      format += c;
      format += c;
    } else if (c == '\'') {
      format += "'\\''";
    } else if (byte < 0x20 || byte >= 0x7F) {
      format += '\\';
      format += kOctal[byte >> 6];
      format += kOctal[(byte >> 3) & 7];
      format += kOctal[byte & 7];
    } else {
      format += c;
    }
  }
  return "\"$(printf '" + format + "')\"";
}

// One step of the way out, on the paths of its names.
struct Step {
  enum Kind {
    kDrop,      // the earlier file never left: its kept name, a second link, goes
    kBack,      // nothing stands at the name: the earlier file goes back
    kOver,      // the name holds the new file: the earlier file goes back over it
    kTell,      // told when it runs, by the second name: over its new file the earlier file goes back, else it goes
    kTellKept,  // no second name (version 2 in a copy): a copy of the earlier file loses its kept copy; anything
                // else, which cannot be told from what its run wrote, has the earlier file put back over it
    kOther,     // another file stands at the name: it stays, and the earlier file kept goes
    kGone,      // the name holds the new file where nothing stood: it goes
    kComplete,  // past the commit: the earlier file kept goes
    kLeftNew,   // a new file where nothing stood that cannot be told: it stays
    kLeftGone,  // the earlier file is gone from its kept name: the name stays as it is
    kLeftKept,  // the kept name holds another file than the earlier one: both stay
  };
  Kind kind;
  std::string kept, name, second;  // second: for kOver, kTell and kGone, where it stands
};

// The step as a shell command of one line (none for what stays).
std::string command_of(const Step& s, const std::function<std::string(const std::string&)>& word) {
  const std::string k = word(s.kept), n = word(s.name), second = s.second.empty() ? "" : word(s.second);
  switch (s.kind) {
    case Step::kDrop: return "[ " + k + " -ef " + n + " ] && rm -f -- " + k;
    case Step::kBack: return "! [ -e " + n + " ] && ! [ -L " + n + " ] && mv -- " + k + " " + n;
    case Step::kOver:
      if (second.empty()) return "! [ " + n + " -ef " + k + " ] && mv -f -- " + k + " " + n;
      return "{ [ " + n + " -ef " + second + " ] || cmp -s -- " + n + " " + second + "; } && mv -f -- " + k + " " + n;
    case Step::kTell:
      return "[ -e " + n + " ] && [ -e " + second + " ] && if [ " + n + " -ef " + second + " ] || cmp -s -- " + n +
             " " + second + "; then mv -f -- " + k + " " + n + "; else rm -f -- " + k + "; fi";
    case Step::kTellKept:
      return "[ -e " + n + " ] && if cmp -s -- " + n + " " + k + "; then rm -f -- " + k + "; else mv -f -- " + k + " " +
             n + "; fi";
    case Step::kOther: return "[ -e " + n + " ] && ! [ " + n + " -ef " + k + " ] && rm -f -- " + k;
    case Step::kGone:
      if (second.empty()) return "rm -f -- " + n;
      return "[ " + n + " -ef " + second + " ] && rm -f -- " + n;
    case Step::kComplete: return "rm -f -- " + k;
    case Step::kLeftNew:
    case Step::kLeftGone:
    case Step::kLeftKept: break;
  }
  return "";
}

// The step as a line of the script: its function, which does nothing where
// the step was done before, and fails where its names changed.
std::string script_line(const Step& s) {
  const std::string k = quoted(s.kept), n = quoted(s.name);
  const std::string second = s.second.empty() ? std::string() : " " + quoted(s.second);
  switch (s.kind) {
    case Step::kDrop: return "drop " + k + " " + n + " || exit 1\n";
    case Step::kBack: return "back " + k + " " + n + " || exit 1\n";
    case Step::kOver: return "over " + k + " " + n + second + " || exit 1\n";
    case Step::kTell: return "tell " + k + " " + n + second + " || exit 1\n";
    case Step::kTellKept: return "tellkept " + k + " " + n + " || exit 1\n";
    case Step::kOther:
      return "say " + quoted(printable_text(s.name) + ": another file stands there, which stays; its earlier file, "
                             "kept as " + printable_text(s.kept) + ", goes") + "\nother " + k + " " + n + " || exit 1\n";
    case Step::kGone: return "gone " + n + second + " || exit 1\n";
    case Step::kComplete: return "rm -f -- " + k + " || exit 1\n";
    case Step::kLeftNew:
      return "say " + quoted(printable_text(s.name) + ": it cannot be told from a file written since the journal, "
                             "and stays") + "\n";
    case Step::kLeftGone:
      return "say " + quoted(printable_text(s.name) + ": its earlier file is gone from its kept name; it stays as "
                             "it is") + "\n";
    case Step::kLeftKept:
      return "say " + quoted(printable_text(s.name) + ": its kept name " + printable_text(s.kept) +
                             " holds another file than its earlier one; both stay") + "\n";
  }
  return "";
}

// The functions of a script's steps: each does nothing when its kept name
// (or, for gone, its name) is gone, and fails when what stands at its
// names is not what it was when the script was written.
constexpr char kScriptSteps[] =
    "# Each step ends the script (the journal stays) when what stands at its\n"
    "# names changed since this was written; the journal and this script go\n"
    "# once every step is done. A step done before does nothing.\n"
    "there() { [ -e \"$1\" ] || [ -L \"$1\" ]; }\n"
    "drop() { if there \"$1\"; then [ \"$1\" -ef \"$2\" ] && rm -f -- \"$1\"; fi; }\n"
    "back() { if there \"$1\"; then ! there \"$2\" && mv -- \"$1\" \"$2\"; fi; }\n"
    "over() {\n"
    "  if there \"$1\"; then\n"
    "    if [ $# -gt 2 ]; then { [ \"$2\" -ef \"$3\" ] || cmp -s -- \"$2\" \"$3\"; } || return 1\n"
    "    else ! [ \"$2\" -ef \"$1\" ] || return 1; fi\n"
    "    mv -f -- \"$1\" \"$2\"\n"
    "  fi\n"
    "}\n"
    "tell() {\n"
    "  if there \"$1\"; then\n"
    "    there \"$2\" && there \"$3\" || return 1\n"
    "    if [ \"$2\" -ef \"$3\" ] || cmp -s -- \"$2\" \"$3\"; then mv -f -- \"$1\" \"$2\"; else rm -f -- \"$1\"; fi\n"
    "  fi\n"
    "}\n"
    "tellkept() {\n"
    "  if there \"$1\"; then\n"
    "    there \"$2\" || return 1\n"
    "    if cmp -s -- \"$2\" \"$1\"; then rm -f -- \"$1\"; else mv -f -- \"$1\" \"$2\"; fi\n"
    "  fi\n"
    "}\n"
    "other() { if there \"$1\"; then there \"$2\" && ! [ \"$2\" -ef \"$1\" ] && rm -f -- \"$1\"; fi; }\n"
    "gone() {\n"
    "  if there \"$1\"; then\n"
    "    if [ $# -gt 1 ]; then [ \"$1\" -ef \"$2\" ] || return 1; fi\n"
    "    rm -f -- \"$1\"\n"
    "  fi\n"
    "}\n"
    "newdoc() { [ \"$1\" -ef \"$2\" ] || cmp -s -- \"$1\" \"$2\"; }\n"
    "say() { printf '%s\\n' \"$1\" >&2; }\n";

// Writes `text` as the script `leaf` of the open folder `dir`: under a
// temporary name, renamed over nothing or over an earlier script of its
// own. False (*why: why) otherwise.
bool write_script(int dir, const std::string& leaf, const std::string& text, std::string* why) {
  struct stat st {};
  if (::fstatat(dir, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !is_by_hand_script(dir, leaf)) {
    *why = "something else stands there";
    return false;
  }
  std::string temporary;
  const int fd = open_named_beside_at(dir, leaf, &temporary, 0600);
  if (fd < 0) {
    *why = std::strerror(errno);
    return false;
  }
  const bool ok = write_all(fd, text.data(), text.size()) &&
                  ::renameat(dir, temporary.c_str(), dir, leaf.c_str()) == 0;
  if (!ok) {
    *why = std::strerror(errno);
    ::unlinkat(dir, temporary.c_str(), 0);
  }
  ::close(fd);
  return ok;
}

}  // namespace

std::string by_hand_script_path(const std::string& target) { return suffixed_path(target, kByHandEnding); }

// Whether the entry `name` of the open folder `dir` is a script by_hand
// wrote: a regular file of this user's that begins as one.
bool is_by_hand_script(int dir, const std::string& name) {
  const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  char head[sizeof kScriptHead - 1];
  const bool ours = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                    ::pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head) &&
                    std::memcmp(head, kScriptHead, sizeof head) == 0;
  ::close(fd);
  return ours;
}

namespace {

// Whether a refused journal's set was committed: known, not, told when the
// way out runs by the document and its second name, or not known at all.
enum class Commit { kNo, kYes, kByDocument, kUnknown };

// The way out of a refused journal: its steps to put the set back and to
// complete it (either or both, as `commit` says), what goes once they are
// done (second names, what its run left beside the set's names), the
// journal, and, told when it runs, the document and its second name.
struct Way {
  Commit commit = Commit::kNo;
  std::vector<Step> back, forward;
  std::vector<std::string> removed;
  std::string journal;
  std::string document, document_second;
};

// Whether the journal's run was past its commit, for a version-2 journal in
// a copy (whose document has no second name), by the order its run went in:
// it kept the earlier files image by image, placed its document, then
// removed the kept names in the same order. `kept`: for each image that had
// an earlier file, in order, whether its kept name stands, and whether its
// name is one file with it; `unplaced`: an image where nothing stood has
// nothing at its name.
Commit commit_by_order(const std::vector<std::pair<bool, bool>>& kept, bool unplaced) {
  size_t standing = 0;
  for (const auto& [there, one] : kept) standing += there ? 1 : 0;
  if (standing == 0) return Commit::kNo;  // nothing kept: nothing to put back either way
  const bool prefix = [&] {
    for (size_t k = 0; k < standing; ++k)
      if (!kept[k].first) return false;
    return true;
  }();
  const bool suffix = [&] {
    for (size_t k = kept.size() - standing; k < kept.size(); ++k)
      if (!kept[k].first) return false;
    return true;
  }();
  if (standing < kept.size()) return prefix ? Commit::kNo : suffix ? Commit::kYes : Commit::kUnknown;
  // Every earlier file kept: still placing, where one never left its name
  // or an image is not there yet; else not known.
  return kept.back().second || unplaced ? Commit::kNo : Commit::kUnknown;
}

// The steps of the way out, each entry that names the set's own files
// looked at as a settle looks at it; paths from `base`, the journal's
// folder made absolute.
Way way_of(JournalFile* journal, EntryFolders* folders, const Telling& given, const std::string& base,
           const std::string& journal_path) {
  Telling telling = given;
  telling.own = false;
  // A journal that records earlier identities tells files by them where they
  // hold: in its own folder, where a kept name holds the earlier file it
  // records.
  if (telling.version <= 2) {
    telling.identities_hold = false;
    journal->each_readable_entry([&](const Entry& e, const OpenFolder& at) {
      struct stat kept {};
      if (!e.kept.empty() && e.earlier_inode != 0 &&
          ::fstatat(at.fd(), e.kept.c_str(), &kept, AT_SYMLINK_NOFOLLOW) == 0 && is_earlier_file(kept, e))
        telling.identities_hold = true;
    });
  }
  Way way;
  way.journal = entry_path(base, "", leaf_of(journal_path));
  std::vector<std::pair<bool, bool>> kept_order;
  bool unplaced = false;
  Holds document = Holds::kNothing;
  std::map<std::string, std::vector<std::string>> leaves;
  journal->each_readable_entry([&](const Entry& e, const OpenFolder& at) {
    const auto path = [&](const std::string& leaf) { return entry_path(base, e.folder, leaf); };
    leaves[e.folder].push_back(e.name);
    if (e.role == 'D') {
      document = document_holds(at, e, telling);
      way.document = path(e.name);
      struct stat second {};
      const bool second_there =
          !e.new_name.empty() && ::fstatat(at.fd(), e.new_name.c_str(), &second, AT_SYMLINK_NOFOLLOW) == 0;
      way.document_second = second_there ? path(e.new_name) : std::string();
      if (second_there) way.removed.push_back(way.document_second);
      return;
    }
    const EntryLook look = look_at(at, e, telling);
    if (look.second_there) way.removed.push_back(path(e.new_name));
    const bool there = look.there;
    if (!e.kept.empty()) kept_order.emplace_back(look.kept_there, look.one_with_kept);
    if (e.kept.empty() && !there) unplaced = true;
    Step step{Step::kLeftKept, look.kept_there ? path(e.kept) : std::string(), path(e.name),
              look.second_there ? path(e.new_name) : std::string()};
    // Past the commit: the earlier file kept goes, where it is the earlier
    // file.
    if (look.kept_there) {
      Step forward = step;
      forward.kind = look.kept_foreign ? Step::kLeftKept : Step::kComplete;
      forward.second.clear();
      way.forward.push_back(forward);
    }
    switch (look.undo) {
      case Undo::kDropLink: step.kind = Step::kDrop; break;
      case Undo::kRestore: step.kind = there ? Step::kOver : Step::kBack; break;
      case Undo::kRemoveNew: step.kind = Step::kGone; break;
      case Undo::kStuck:
        step.kind = !look.kept_there    ? Step::kLeftGone
                    : look.kept_foreign ? Step::kLeftKept
                    : !look.untold      ? Step::kOther
                    : look.second_there ? Step::kTell
                    : e.folder.empty()  ? Step::kTellKept
                                        : Step::kLeftKept;
        break;
      case Undo::kNothing:
        if (!e.kept.empty() || look.holds != Holds::kUntold) return;
        step.kind = Step::kLeftNew;
        break;
    }
    if (step.kind != Step::kOver && step.kind != Step::kTell && step.kind != Step::kGone) step.second.clear();
    way.back.push_back(step);
  });
  way.commit = journal->header().state == 'C' || document == Holds::kNew ? Commit::kYes
               : document != Holds::kUntold                              ? Commit::kNo
               : !way.document_second.empty()                            ? Commit::kByDocument
                                                                         : commit_by_order(kept_order, unplaced);
  // What its run left beside the set's names and the journal.
  leaves[""].push_back(leaf_of(journal_path));
  const std::vector<std::string> left = left_beside_set(folders, leaves, base, false);
  way.removed.insert(way.removed.end(), left.begin(), left.end());
  return way;
}

// What the steps `steps` do, in words, each clause naming its files.
// *keeps_any: whether they keep any earlier file; *any_left: whether
// something stays as it is.
std::string words_of(const std::vector<Step>& steps, bool* keeps_any, bool* any_left) {
  std::vector<std::string> keeps, other, gone, tell, tell_kept, stays, gone_kept, foreign;
  for (const Step& s : steps) {
    if (!s.kept.empty() && s.kind != Step::kLeftKept) keeps.push_back(s.name + " (as " + leaf_of(s.kept) + ")");
    switch (s.kind) {
      case Step::kOther: other.push_back(s.name); break;
      case Step::kGone: gone.push_back(s.name); break;
      case Step::kTell: tell.push_back(s.name); break;
      case Step::kTellKept: tell_kept.push_back(s.name); break;
      case Step::kLeftNew: stays.push_back(s.name); break;
      case Step::kLeftGone: gone_kept.push_back(s.name); break;
      case Step::kLeftKept: foreign.push_back(s.name); break;
      default: break;
    }
  }
  *any_left = !other.empty() || !gone_kept.empty() || !foreign.empty();
  std::string words = keeps.empty() ? std::string("it keeps no earlier file") : "it keeps the earlier " + listed(keeps);
  *keeps_any = !keeps.empty();
  const auto add = [&words](const std::string& more) { words += (words.empty() ? "" : "; ") + more; };
  const auto are = [](const std::vector<std::string>& names, const char* one, const char* more) {
    return std::string(names.size() == 1 ? one : more);
  };
  if (!other.empty())
    add(listed(other) + are(other, " holds another file now, which stays, and its earlier file, kept, goes",
                            " hold other files now, which stay, and their earlier files, kept, go"));
  if (!tell.empty())
    add("the way out puts the earlier " + are(tell, "file", "files") + " back at " + listed(tell) + " where " +
        are(tell, "it holds", "they hold") + " what its run wrote (one file with its second name, or a copy), and "
        "else leaves what stands there and removes the earlier file kept");
  if (!tell_kept.empty())
    add("the way out puts the earlier " + are(tell_kept, "file", "files") + " back over what stands at " +
        listed(tell_kept) + ", which cannot be told from what its run wrote (what its journal records does not hold "
        "here), unless it is a copy of the earlier file, whose kept copy then goes");
  if (!gone_kept.empty())
    add(listed(gone_kept) + are(gone_kept, " has lost its earlier file from its kept name, and stays as it is",
                                " have lost their earlier files from their kept names, and stay as they are"));
  if (!foreign.empty())
    add(listed(foreign) + are(foreign, " has a kept name that holds another file than its earlier one: both stay",
                              " have kept names that hold other files than their earlier ones: they stay"));
  if (!gone.empty()) add(listed(gone) + are(gone, ", which it wrote, goes", ", which it wrote, go"));
  if (!stays.empty())
    add(listed(stays) + are(stays, ", which it names, cannot be told from a file written since, and stays",
                            ", which it names, cannot be told from files written since, and stay"));
  return words;
}

// The steps `steps` as one command: each followed by " && ".
std::string commands_of(const std::vector<Step>& steps, const std::function<std::string(const std::string&)>& word) {
  std::string command;
  for (const Step& s : steps) {
    const std::string c = command_of(s, word);
    if (!c.empty()) command += c + " && ";
  }
  return command;
}

// What goes once the steps are done, then the journal, as a command.
std::string removals_of(const Way& way, const std::function<std::string(const std::string&)>& word) {
  std::string command;
  if (!way.removed.empty()) {
    command += "rm -f --";
    for (const std::string& w : way.removed) {
      command += ' ';
      command += word(w);
    }
    command += " && ";
  }
  return command + "rm -f -- " + word(way.journal);
}

// The way out as one command line, each word as `word` gives it: `commit`
// (kYes, kNo: the way of a set committed or not; kByDocument: both, told
// by the document when it runs), then what goes once they are done, then
// the journal.
std::string command_line(const Way& way, Commit commit, const std::function<std::string(const std::string&)>& word) {
  std::string command;
  if (commit == Commit::kByDocument) {
    const std::string forward = commands_of(way.forward, word), back = commands_of(way.back, word);
    command = "if [ " + word(way.document) + " -ef " + word(way.document_second) + " ] || cmp -s -- " +
              word(way.document) + " " + word(way.document_second) + "; then " +
              (forward.empty() ? std::string(":") : forward.substr(0, forward.size() - 4)) + "; else " +
              (back.empty() ? std::string(":") : back.substr(0, back.size() - 4)) + "; fi && ";
  } else {
    command = commands_of(commit == Commit::kYes ? way.forward : way.back, word);
  }
  return command + removals_of(way, word);
}

// The way out as the script `script` (`commit` as for command_line; kUnknown:
// both, as its argument says, "new" or "earlier").
std::string script_text(const Way& way, Commit commit, const std::string& script) {
  std::string text = std::string(kScriptHead) + kScriptSteps;
  const auto lines = [](const std::vector<Step>& steps) {
    std::string out;
    for (const Step& s : steps) out += script_line(s);
    return out.empty() ? std::string(":\n") : out;
  };
  if (commit == Commit::kByDocument)
    text += "if newdoc " + quoted(way.document) + " " + quoted(way.document_second) + "; then\n" + lines(way.forward) +
            "else\n" + lines(way.back) + "fi\n";
  else if (commit == Commit::kUnknown)
    text += "case \"${1-}\" in\nnew)\n" + lines(way.forward) + ";;\nearlier)\n" + lines(way.back) +
            ";;\n*) say 'say which document stands: new (the one the stopped run wrote) or earlier'; exit 2 ;;\nesac\n";
  else
    text += lines(commit == Commit::kYes ? way.forward : way.back);
  for (size_t k = 0; k < way.removed.size(); k += 32) {
    text += "rm -f --";
    for (size_t j = k; j < way.removed.size() && j < k + 32; ++j) {
      text += ' ';
      text += quoted(way.removed[j]);
    }
    text += " || exit 1\n";
  }
  return text + "rm -f -- " + quoted(way.journal) + " " + quoted(script) + "\n";
}

}  // namespace

// What the journal `journal` (its head read, at `journal_path`, of the
// destination `target`) keeps, and the way to settle it by hand: words for
// its refusal, each way ending in a command a POSIX shell runs. Where
// whether its set was committed cannot be told, a second way (for the
// earlier document) goes to *other.
std::string by_hand(JournalFile* journal, EntryFolders* folders, const Telling& telling, const std::string& target,
                    const std::string& journal_path, std::string* other) {
  const std::string base = absolute_path(folders->path());
  const Way way = way_of(journal, folders, telling, base, journal_path);
  // One command line, where it is short and every name shows as it is;
  // else a script, or, where none can be written, one command whose words
  // a shell reads back from what shows.
  bool one_line = shows_as_it_is(way.journal) && shows_as_it_is(way.document) && shows_as_it_is(way.document_second);
  for (const std::vector<Step>* steps : {&way.back, &way.forward})
    for (const Step& s : *steps)
      for (const std::string* w : {&s.kept, &s.name, &s.second}) one_line = one_line && shows_as_it_is(*w);
  for (const std::string& w : way.removed) one_line = one_line && shows_as_it_is(w);
  const auto commands = [&](const std::function<std::string(const std::string&)>& word) {
    if (way.commit != Commit::kUnknown) return std::vector<std::string>{command_line(way, way.commit, word)};
    return std::vector<std::string>{command_line(way, Commit::kYes, word), command_line(way, Commit::kNo, word)};
  };
  std::vector<std::string> command = commands(quoted);
  std::string script_said;
  if (!one_line || command[0].size() > kCommandMost || command.back().size() > kCommandMost) {
    const std::string script = entry_path(base, "", leaf_of(by_hand_script_path(target)));
    std::string why;
    if (write_script(folders->journal_folder().fd(), leaf_of(script), script_text(way, way.commit, script), &why)) {
      command = way.commit == Commit::kUnknown
                    ? std::vector<std::string>{"sh " + shown_word(script) + " new", "sh " + shown_word(script) + " earlier"}
                    : std::vector<std::string>{"sh " + shown_word(script)};
    } else {
      script_said = " (a script for it cannot be written at " + printable_text(script) + ": " + why + ")";
      command = commands(shown_word);
    }
  }
  bool back_keeps = false, back_left = false, forward_keeps = false, forward_left = false;
  const std::string back = words_of(way.back, &back_keeps, &back_left);
  const std::string forward = words_of(way.forward, &forward_keeps, &forward_left);
  const std::string put_back = back_left ? ": to put back the rest and remove the journal: "
                                         : ": to put them back and remove the journal: ";
  const std::string remove = script_said + ": remove it (" + command[0] + "), or write elsewhere";
  switch (way.commit) {
    case Commit::kNo: return back_keeps ? back + script_said + put_back + command[0] : back + remove;
    case Commit::kYes:
      return forward_keeps ? forward + ", and its document took its place" + script_said +
                                 ": to complete its set and remove the journal: " + command[0]
                           : forward + remove;
    case Commit::kByDocument:
      return back + "; whether its document took its place is told when the way out runs, by " +
             printable_text(way.document) + " and its second name " + printable_text(way.document_second) +
             ": where they are one file or copies, the earlier files kept go, its set completed" + script_said +
             ": to settle it and remove the journal: " + command[0];
    case Commit::kUnknown: break;
  }
  *other = "if " + printable_text(way.document) + " is the earlier document, " + back +
           (back_left ? ": to put back the rest and remove the journal: " : ": to put them back and remove the journal: ") +
           command[1];
  return forward + "; whether its document " + printable_text(way.document) + " took its place cannot be told here "
         "(what its journal, of version " + std::to_string(telling.version) + ", records does not hold in a copy), "
         "and the next line gives the way for the earlier one" + script_said + ": if it is the document its run "
         "wrote, to complete its set and remove the journal: " + command[0];
}

}  // namespace zolhost::delivery_detail
