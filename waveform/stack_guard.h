#pragma once

#include <cstdint>

namespace motion {

// DCMTK parses nested sequences by recursion, one set of stack frames for each level, with no
// limit of its own: a crafted file of a few hundred kilobytes nests deeply enough to overflow any
// thread's stack (a Windows program's main thread has 1 MiB). A guard made where a parse starts
// tells when the parse has gone too deep below that point.
class stack_guard {
 public:
  stack_guard();

  // Whether the calling thread's stack now reaches more than 256 KiB beyond where it stood when
  // the guard was made (real files need a small fraction of that).
  bool exceeded() const;

 private:
  std::uintptr_t start_;
};

}  // namespace motion
