#pragma once

// Owners for COM interface pointers, and an out-parameter that hands what a
// call wrote straight to its owner.

#include <windows.h>

#include "win/unique_handle_win.h"

template <class T>
struct ComTraits {
  using pointer = T*;
  static pointer invalid() { return nullptr; }
  static bool valid(pointer p) { return p != nullptr; }
  static void close(pointer p) { p->Release(); }
};
template <class T>
using com_ptr = unique_handle<ComTraits<T>>;

// Stands in for an out-parameter and gives what the call wrote to the owner when the call's full expression ends,
// so that a result never sits in a raw pointer, whether the call succeeds or not.
template <class Traits>
class OutParam {
 public:
  using pointer = typename Traits::pointer;

  explicit OutParam(unique_handle<Traits>& owner) : owner_(owner) {}
  OutParam(const OutParam&) = delete;
  OutParam& operator=(const OutParam&) = delete;
  ~OutParam() { owner_.reset(raw_); }

  operator pointer*() { return &raw_; }
  // QueryInterface and RoGetActivationFactory take their result untyped.
  operator void**() { return reinterpret_cast<void**>(&raw_); }

 private:
  unique_handle<Traits>& owner_;
  pointer raw_ = Traits::invalid();
};

template <class Traits>
OutParam<Traits> out(unique_handle<Traits>& owner) {
  return OutParam<Traits>(owner);
}
