// The kit's checks, one a command of kit_checks (kit_checks.cpp's head says
// what each draws); each writes its documents into `dir`.
#pragma once

#include <string>

namespace kit {

// kit_documents.cpp: documents drawn alone, in sequence and open at once;
// a second opening; a forked child; what is given before a document.
void alone(const std::string& dir);
void sequence(const std::string& dir);
void interleaved(const std::string& dir);
void same_name(const std::string& dir);
void second_open(const std::string& dir);
// Returns true in the forked child, which then returns from main.
bool forked(const std::string& mode, bool earlier, const std::string& dir);
void given_before(const std::string& dir);

// kit_threads_hosts.cpp: other threads while the host's thread draws, and
// hosts replaced, alive together or made while a document is open.
void threads(const std::string& dir);
void setters(const std::string& dir);
void readers(const std::string& dir);
void two_hosts(const std::string& dir);
void hosts(const std::string& dir);
void newer_host(const std::string& mode, const std::string& dir);

// kit_lifetimes.cpp: the failures a program must see, many documents,
// documents abandoned, a destination changed while open, printers, the
// delivery as a program drives it.
void statuses(const std::string& dir);
void many(long count, const std::string& dir);
void abandon(int steps, const std::string& dir);
void destination(const std::string& what, const std::string& when, const std::string& dir);
void printer(const std::string& name, const std::string& dir);
void delivery(const std::string& dir);

// kit_orders.cpp: lifetimes in any order, the module unloaded with a
// document open, documents always overlapping.
void order(const std::string& mode, const std::string& dir);
void staggered(long count, const std::string& dir);

// kit_door.cpp: the door every entry passes and the failures a document
// keeps.
void door(const std::string& mode, const std::string& how, const std::string& dir);
void windows(const std::string& dir);
void data_sets(const std::string& dir);
void opening_memory(const std::string& dir);

}  // namespace kit
