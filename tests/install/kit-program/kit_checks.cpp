// Checks of the installed kit, as a program of its own drives documents
// with it: built against an installed tree (find_package(zolpdsvg)), it
// loads the installed module and draws through the substitute host. One
// command a check; each writes its documents into DIR and prints what the
// entries answered, one line each ("WHAT = 0xSTATUS NAME"), for
// tests/install to hold against what it expects.
//
//   kit_checks alone DIR          documents A, B and C, each on a host of its own
//   kit_checks interleaved DIR    A and B open at once on one host, their calls interleaved
//   kit_checks sequence DIR       A, B, C, then A again, one after another on one host,
//                                 each given its own hot spot, names and description
//                                 (into DIR/1 to DIR/4)
//   kit_checks same-name DIR      A and B with pages both named "Sales": each alone on
//                                 a host of its own (DIR/alone, with C), then open at
//                                 once on two devices of one host, calls interleaved,
//                                 each given its hot spot, name and description
//                                 through its device (DIR/together), then C on A's
//                                 device, given nothing (DIR/together/c.svg)
//   kit_checks fork MODE EARLIER DIR
//                                 A drawn up to its end, then a forked child that
//                                 returns, exits or ends the inherited document
//                                 (MODE: returns, exits, closes) before the parent
//                                 ends A; EARLIER "with": a file stands at A's path first
//   kit_checks two-hosts DIR      the module entered with a host, a second host made:
//                                 A drawn on the second, then on the first
//   kit_checks setters DIR        A drawn 20 times while another thread calls every
//                                 setter of the host
//   kit_checks readers DIR        A drawn once for every reader of the host's records
//                                 (Host members included) while four other threads
//                                 call that reader
//   kit_checks second-open DIR    A, with a second opening of its device in the middle
//   kit_checks threads DIR        A drawn 20 times while another thread tries to draw
//   kit_checks hosts DIR          A on a host, on the host made before the first went,
//                                 on one made after it went; then with no host
//   kit_checks statuses DIR       the answers of failures a program must see
//   kit_checks many COUNT DIR     COUNT documents on one host, a task and device each:
//                                 the resident memory after 10 and after COUNT
//   kit_checks abandon STEPS DIR  50 documents to DIR/a.svg (an earlier file there),
//                                 each abandoned after STEPS steps by an exception
//                                 that unwinds its task and device; then A drawn whole
//   kit_checks destination WHAT WHEN DIR
//                                 A to DIR/one.svg, its destination changed while it is
//                                 open (WHAT: path or reference) before or after its
//                                 image (WHEN: before, after); then again after its end
//   kit_checks newer-host MODE DIR
//                                 A drawn on a host; a newer host made on the thread
//                                 while it is open, kept to A's end or gone before it
//                                 (MODE: kept, gone)
//   kit_checks printer NAME DIR   A on a device of the printer NAME
//   kit_checks given-before DIR   A's page name, description and hot spot given through
//                                 the host's picture with no document open; A opened,
//                                 then B, each given nothing more
//   kit_checks delivery DIR       A's destination settled, A held back by its lock
//                                 until the lock-wait notice, then A again with a stop
//                                 asked for
//   kit_checks order MODE DIR     a document opened (its image drawn) to DIR/a.svg,
//                                 an earlier file there, then the host, task, device
//                                 and module let go in the order MODE names:
//                                 host-before-device, host-before-task (the host,
//                                 then the task, then the device), unload-then-device,
//                                 unload-then-host (the program's module handle closed
//                                 first, then the device or the host)
//   kit_checks staggered COUNT DIR
//                                 COUNT documents through the host's picture on four
//                                 devices, always three open beside the one that begins
//   kit_checks door MODE HOW DIR  A drawn while another thread calls a drawing entry, a
//                                 setter, a page entry, the end on its device (into
//                                 DIR/drawing, ...), once between two steps or again
//                                 and again (MODE: once, looping), on a host with its
//                                 door or without it (HOW: host; empty, its slot
//                                 empty; not-provided; platform, the platform's
//                                 services alone)
//   kit_checks windows DIR        A drawn with another thread's host alive over one of
//                                 its steps, or its host handed to another thread for
//                                 it and taken back, each step in turn (an earlier
//                                 file at each A's path)
//   kit_checks data-sets DIR      A drawn with each routine of the link-area data set
//                                 failing at its page's end (kFileIo, kFileOpen,
//                                 kOutOfMemory), the host's picture and the device's
//   kit_checks opening-memory DIR A opened with each allocation of its opening refused
//                                 in turn
//
// Documents A and B each have a named, described page with a hot spot, a
// filled rectangle, a text and an image (written beside the document);
// document C is drawn the same way on a page given no name, description or
// hot spot.
//
// The checks are in kit_documents.cpp, kit_threads_hosts.cpp,
// kit_lifetimes.cpp, kit_orders.cpp and kit_door.cpp (declared in
// kit_checks.h); what they share, in kit_support.h.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kit_checks.h"
#include "kit_support.h"

// Under the address sanitizer, freed memory goes back to use at once, so
// that the resident memory of many documents says what the host keeps.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=0"; }

using namespace kit;

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (argc == 3 && command == "alone") alone(argv[2]);
  else if (argc == 3 && command == "interleaved") interleaved(argv[2]);
  else if (argc == 3 && command == "sequence") sequence(argv[2]);
  else if (argc == 3 && command == "same-name") same_name(argv[2]);
  else if (argc == 5 && command == "fork") {
    if (forked(argv[2], std::string(argv[3]) == "with", argv[4])) return g_exit;
  } else if (argc == 3 && command == "two-hosts") two_hosts(argv[2]);
  else if (argc == 3 && command == "setters") setters(argv[2]);
  else if (argc == 3 && command == "readers") readers(argv[2]);
  else if (argc == 3 && command == "second-open") second_open(argv[2]);
  else if (argc == 3 && command == "threads") threads(argv[2]);
  else if (argc == 3 && command == "hosts") hosts(argv[2]);
  else if (argc == 3 && command == "statuses") statuses(argv[2]);
  else if (argc == 4 && command == "many") many(std::atol(argv[2]), argv[3]);
  else if (argc == 4 && command == "abandon") abandon(std::atoi(argv[2]), argv[3]);
  else if (argc == 5 && command == "destination") destination(argv[2], argv[3], argv[4]);
  else if (argc == 4 && command == "newer-host") newer_host(argv[2], argv[3]);
  else if (argc == 4 && command == "printer") printer(argv[2], argv[3]);
  else if (argc == 3 && command == "given-before") given_before(argv[2]);
  else if (argc == 3 && command == "delivery") delivery(argv[2]);
  else if (argc == 4 && command == "order") order(argv[2], argv[3]);
  else if (argc == 4 && command == "staggered") staggered(std::atol(argv[2]), argv[3]);
  else if (argc == 5 && command == "door") door(argv[2], argv[3], argv[4]);
  else if (argc == 3 && command == "windows") windows(argv[2]);
  else if (argc == 3 && command == "data-sets") data_sets(argv[2]);
  else if (argc == 3 && command == "opening-memory") opening_memory(argv[2]);
  else {
    std::fprintf(stderr, "usage: kit_checks alone|interleaved|sequence|same-name|second-open|threads|hosts|statuses|"
                         "two-hosts|setters|readers DIR\n"
                         "       kit_checks fork returns|exits|closes with|without DIR\n"
                         "       kit_checks many COUNT DIR\n"
                         "       kit_checks abandon STEPS DIR\n"
                         "       kit_checks destination path|reference before|after DIR\n"
                         "       kit_checks newer-host kept|gone DIR\n"
                         "       kit_checks printer NAME DIR\n"
                         "       kit_checks given-before DIR\n"
                         "       kit_checks delivery DIR\n"
                         "       kit_checks order host-before-device|host-before-task|unload-then-device|"
                         "unload-then-host DIR\n"
                         "       kit_checks staggered COUNT DIR\n"
                         "       kit_checks door once|looping host|empty|not-provided|platform DIR\n"
                         "       kit_checks windows|data-sets|opening-memory DIR\n");
    return 2;
  }
  return g_exit;
}
