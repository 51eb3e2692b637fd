// What a journal that is not acted on keeps, and the way to settle it by
// hand (host_set_delivery.h has the promise, set_settling.cpp how its
// files are told), for its refusal.
//
// Each entry it names as the set's own is looked at as a settle looks at
// it, and what the way out does there said: an earlier file that never
// left its name (its kept name a second link, or a copy) loses its kept
// name; one whose name holds nothing, or the new file, goes back; a new
// file where nothing stood goes; another file at a name stays, and so does
// the earlier file under its kept name (said, never replaced). The second
// names, what its run left beside the set's names, and the journal go
// last, once every step is done: the next run then goes on. The steps are
// POSIX shell commands (single quotes, nothing a shell of its own adds),
// each guarded by what stands at its names, so that one that finds them
// changed stops before the journal goes. A small set's way is one command
// line; a large one's, or one whose names a message cannot show as they
// are, a script written beside the journal (its stem and kByHandEnding),
// never through a link: under a temporary name, renamed into place over
// nothing or over an earlier script of its own; it removes itself at its
// end, and a settle or a reclaim removes one whose journal is gone.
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
    kDropCopy,  // its kept name holds a copy of what stands at the name: it goes
    kBack,      // nothing stands at the name: the earlier file goes back
    kOver,      // the name holds the new file (one file with its second name, or a copy): the earlier file goes
                // back over it
    kOverUntold,  // what stands at the name cannot be told from the new file (one file with its second name, or a
                  // copy, of another identity; or of a journal without second names): the earlier file goes back
                  // over it
    kGone,        // the name holds the new file where nothing stood: it goes
    kLeft,        // another file stands at the name: it stays, and so does the earlier file, kept
    kLeftGone,    // the earlier file is gone from its kept name: the name stays as it is
    kLeftNew,     // a new file where nothing stood that cannot be told: it stays
  };
  Kind kind;
  std::string kept, name, second;  // second: for kOver, kOverUntold and kGone, where it stands
};

// The step as a shell command of one line (none for what stays).
std::string command_of(const Step& s, const std::function<std::string(const std::string&)>& word) {
  const std::string k = word(s.kept), n = word(s.name);
  switch (s.kind) {
    case Step::kDrop: return "[ " + k + " -ef " + n + " ] && rm -f -- " + k;
    case Step::kDropCopy: return "cmp -s -- " + k + " " + n + " && rm -f -- " + k;
    case Step::kBack: return "! [ -e " + n + " ] && ! [ -L " + n + " ] && mv -- " + k + " " + n;
    case Step::kOver:
    case Step::kOverUntold:
      if (s.second.empty()) return "mv -f -- " + k + " " + n;
      return "{ [ " + n + " -ef " + word(s.second) + " ] || cmp -s -- " + n + " " + word(s.second) + "; } && mv -f -- " +
             k + " " + n;
    case Step::kGone:
      if (s.second.empty()) return "rm -f -- " + n;
      return "[ " + n + " -ef " + word(s.second) + " ] && rm -f -- " + n;
    case Step::kLeft:
    case Step::kLeftGone:
    case Step::kLeftNew: break;
  }
  return "";
}

// The step as a line of the script: its function, which does nothing where
// the step was done before, and fails where its names changed.
std::string script_line(const Step& s) {
  const std::string k = quoted(s.kept), n = quoted(s.name);
  std::string second;
  if (!s.second.empty()) {
    second = ' ';
    second += quoted(s.second);
  }
  switch (s.kind) {
    case Step::kDrop: return "drop " + k + " " + n + " || exit 1\n";
    case Step::kDropCopy: return "copy " + k + " " + n + " || exit 1\n";
    case Step::kBack: return "back " + k + " " + n + " || exit 1\n";
    case Step::kOver:
    case Step::kOverUntold: return "over " + k + " " + n + second + " || exit 1\n";
    case Step::kGone: return "gone " + n + second + " || exit 1\n";
    case Step::kLeft:
      return "say " + quoted(printable_text(s.name) + ": another file stands there, which stays; its earlier file "
                             "stays as " + printable_text(s.kept)) + "\n";
    case Step::kLeftGone:
      return "say " + quoted(printable_text(s.name) + ": its earlier file is gone from its kept name; it stays as "
                             "it is") + "\n";
    case Step::kLeftNew:
      return "say " + quoted(printable_text(s.name) + ": it cannot be told from a file written since the journal, "
                             "and stays") + "\n";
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
    "copy() { if there \"$1\"; then cmp -s -- \"$1\" \"$2\" && rm -f -- \"$1\"; fi; }\n"
    "back() { if there \"$1\"; then ! there \"$2\" && mv -- \"$1\" \"$2\"; fi; }\n"
    "over() {\n"
    "  if there \"$1\"; then\n"
    "    if [ $# -gt 2 ]; then { [ \"$2\" -ef \"$3\" ] || cmp -s -- \"$2\" \"$3\"; } || return 1; fi\n"
    "    mv -f -- \"$1\" \"$2\"\n"
    "  fi\n"
    "}\n"
    "gone() {\n"
    "  if there \"$1\"; then\n"
    "    if [ $# -gt 1 ]; then [ \"$1\" -ef \"$2\" ] || return 1; fi\n"
    "    rm -f -- \"$1\"\n"
    "  fi\n"
    "}\n"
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

// The way out of a refused journal: its steps, what goes once they are
// done (second names, what its run left beside the set's names; past the
// commit, the kept files too), the journal, and, past the commit, what the
// kept files were.
struct Way {
  bool committed = false;
  std::vector<Step> steps;
  std::vector<std::string> removed;
  std::string journal;
  std::vector<std::string> completed;
};

// The steps of the way out, each entry that names the set's own files
// looked at as a settle looks at it; paths from `base`, the journal's
// folder made absolute.
Way way_of(JournalFile* journal, EntryFolders* folders, const Telling& given, const std::string& base,
           const std::string& journal_path) {
  Telling telling = given;
  telling.own = false;
  // A journal that records identities tells files by them where they hold:
  // in its own folder, where a kept name holds the earlier file it records.
  if (telling.version < kJournalVersion) {
    telling.identities_hold = false;
    journal->each_readable_entry([&](const Entry& e, const OpenFolder& at) {
      struct stat kept {};
      if (!e.kept.empty() && e.earlier_inode != 0 &&
          ::fstatat(at.fd(), e.kept.c_str(), &kept, AT_SYMLINK_NOFOLLOW) == 0 &&
          is_earlier_file(kept, e))
        telling.identities_hold = true;
    });
  }
  Way way;
  way.committed = journal->header().state == 'C';
  journal->each_readable_entry(
      [&](const Entry& e, const OpenFolder& at) { way.committed = way.committed || commits(at, e, telling); });
  std::vector<std::string> kept_files;
  std::map<std::string, std::vector<std::string>> leaves;
  journal->each_readable_entry([&](const Entry& e, const OpenFolder& at) {
    const auto path = [&](const std::string& leaf) { return entry_path(base, e.folder, leaf); };
    leaves[e.folder].push_back(e.name);
    const EntryLook look = look_at(at, e, telling);
    if (look.second_there) way.removed.push_back(path(e.new_name));
    if (way.committed) {
      if (look.kept_there) {
        kept_files.push_back(path(e.kept));
        way.completed.push_back(path(e.name) + " (as " + e.kept + ")");
      }
      return;
    }
    Step step{Step::kLeft, look.kept_there ? path(e.kept) : std::string(), path(e.name),
              look.second_there ? path(e.new_name) : std::string()};
    struct stat now {}, kept {};
    const bool there = ::fstatat(at.fd(), e.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0;
    switch (look.undo) {
      case Undo::kDropLink:
        step.kind = there && ::fstatat(at.fd(), e.kept.c_str(), &kept, AT_SYMLINK_NOFOLLOW) == 0 &&
                            same_file(now, kept)
                        ? Step::kDrop
                        : Step::kDropCopy;
        break;
      case Undo::kRestore: step.kind = there ? Step::kOver : Step::kBack; break;
      case Undo::kRemoveNew: step.kind = Step::kGone; break;
      case Undo::kStuck:
        // What cannot be told goes back only in the journal's own folder,
        // over a file one with its second name (or a copy of it), or for a
        // journal without second names: the user who runs the way out is
        // told so.
        step.kind = !look.kept_there              ? Step::kLeftGone
                    : look.untold && e.folder.empty() ? Step::kOverUntold
                                                      : Step::kLeft;
        break;
      case Undo::kNothing:
        if (!e.kept.empty() || look.holds != Holds::kCopy) return;
        step.kind = Step::kLeftNew;
        break;
    }
    if (step.kind != Step::kOver && step.kind != Step::kOverUntold && step.kind != Step::kGone) step.second.clear();
    way.steps.push_back(step);
  });
  // What its run left beside the set's names and the journal.
  leaves[""].push_back(leaf_of(journal_path));
  for (const auto& [in, names] : leaves) {
    const OpenFolder* at = folders->open(in);
    if (at != nullptr)
      for (const std::string& left : ended_beside(at->fd(), names, false))
        way.removed.push_back(entry_path(base, in, left));
  }
  way.removed.insert(way.removed.begin(), kept_files.begin(), kept_files.end());
  way.journal = entry_path(base, "", leaf_of(journal_path));
  return way;
}

// What the way out does, in words: "" when it keeps no earlier file.
// *any_left: whether something stays as it is.
std::string words_of(const Way& way, bool* any_left) {
  std::vector<std::string> keeps, left, gone, untold, stays, gone_kept;
  for (const Step& s : way.steps) {
    if (!s.kept.empty()) keeps.push_back(s.name + " (as " + leaf_of(s.kept) + ")");
    switch (s.kind) {
      case Step::kLeft: left.push_back(s.name); break;
      case Step::kLeftGone: gone_kept.push_back(s.name); break;
      case Step::kLeftNew: stays.push_back(s.name); break;
      case Step::kGone: gone.push_back(s.name); break;
      case Step::kOverUntold: untold.push_back(s.name); break;
      default: break;
    }
  }
  *any_left = !left.empty() || !gone_kept.empty();
  std::string words;
  if (way.committed && !way.completed.empty())
    words = "it keeps the earlier " + listed(way.completed) + ", and its document took its place";
  else if (!keeps.empty())
    words = "it keeps the earlier " + listed(keeps);
  const auto add = [&words](const std::string& more) { words += (words.empty() ? "" : "; ") + more; };
  const auto are = [](const std::vector<std::string>& names, const char* one, const char* more) {
    return std::string(names.size() == 1 ? one : more);
  };
  if (!left.empty())
    add(listed(left) + are(left, " holds another file now, which stays, and so does its earlier file, kept",
                           " hold other files now, which stay, and so do their earlier files, kept"));
  if (!untold.empty())
    add("the way out puts the earlier " + are(untold, "file", "files") + " back over what stands at " + listed(untold) +
        ", which cannot be told from what its run wrote (what its journal records does not hold here)");
  if (!gone_kept.empty())
    add(listed(gone_kept) + are(gone_kept, " has lost its earlier file from its kept name, and stays as it is",
                                " have lost their earlier files from their kept names, and stay as they are"));
  if (!gone.empty()) add(listed(gone) + are(gone, ", which it wrote, goes", ", which it wrote, go"));
  if (!stays.empty())
    add(listed(stays) + are(stays, ", which it names, cannot be told from a file written since, and stays",
                            ", which it names, cannot be told from files written since, and stay"));
  return words;
}

// The way out as one command line, each word as `word` gives it: the
// steps, then what goes once they are done, then the journal.
std::string command_line(const Way& way, const std::function<std::string(const std::string&)>& word) {
  std::string command;
  for (const Step& s : way.steps) {
    const std::string c = command_of(s, word);
    if (!c.empty()) command += c + " && ";
  }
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

// The way out as the script `script`.
std::string script_text(const Way& way, const std::string& script) {
  std::string text = std::string(kScriptHead) + kScriptSteps;
  for (const Step& s : way.steps) text += script_line(s);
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
// its refusal, ending in a command a POSIX shell runs.
std::string by_hand(JournalFile* journal, EntryFolders* folders, const Telling& telling, const std::string& target,
                    const std::string& journal_path) {
  const std::string base = absolute_path(folders->path());
  const Way way = way_of(journal, folders, telling, base, journal_path);
  bool any_left = false;
  const std::string words = words_of(way, &any_left);
  // One command line, where it is short and every name shows as it is;
  // else a script, or, where none can be written, one command whose words
  // a shell reads back from what shows.
  bool one_line = shows_as_it_is(way.journal);
  for (const Step& s : way.steps)
    for (const std::string* w : {&s.kept, &s.name, &s.second}) one_line = one_line && shows_as_it_is(*w);
  for (const std::string& w : way.removed) one_line = one_line && shows_as_it_is(w);
  std::string command = command_line(way, quoted), script_said;
  if (!one_line || command.size() > kCommandMost) {
    const std::string script = entry_path(base, "", leaf_of(by_hand_script_path(target)));
    std::string why;
    if (write_script(folders->journal_folder().fd(), leaf_of(script), script_text(way, script), &why)) {
      command = "sh " + shown_word(script);
    } else {
      script_said = " (a script for it cannot be written at " + printable_text(script) + ": " + why + ")";
      command = command_line(way, shown_word);
    }
  }
  if (words.empty()) return "it keeps no earlier file" + script_said + ": remove it (" + command + "), or write elsewhere";
  if (way.committed) return words + script_said + ": to complete its set, remove those and the journal: " + command;
  return words + script_said +
         (any_left ? ": to put back the rest and remove the journal: " : ": to put them back and remove the journal: ") +
         command;
}

}  // namespace zolhost::delivery_detail
