// A host made on a thread of its own, alive until this is destroyed: while
// it lives it is the newest host (the current one), and serves that thread
// alone, so the host of the test's thread serves no one.
#pragma once

#include <latch>
#include <thread>

#include "zolhost.h"

namespace zoltest {

class NewerHost {
 public:
  NewerHost()
      : thread_([this] {
          zolhost::Host other;
          made_.count_down();
          done_.wait();
        }) {
    made_.wait();
  }
  ~NewerHost() {
    done_.count_down();
    thread_.join();
  }
  NewerHost(const NewerHost&) = delete;
  NewerHost& operator=(const NewerHost&) = delete;

 private:
  std::latch made_{1};
  std::latch done_{1};
  std::thread thread_;
};

}  // namespace zoltest
