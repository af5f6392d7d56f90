#pragma once

// The calling thread in a COM apartment for one piece of work. A thread
// that already lives in an apartment of the other kind keeps it: that
// apartment serves COM and the runtime as well.

#include <windows.h>

class ComApartment {
 public:
  using Leave = void(WINAPI*)();
  // `joined` is what CoInitializeEx or RoInitialize gave; `leave` undoes a
  // join that succeeded.
  ComApartment(HRESULT joined, Leave leave) : hr_(joined), leave_(leave) {}
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  ~ComApartment() {
    if (SUCCEEDED(hr_)) leave_();
  }

  bool usable() const { return SUCCEEDED(hr_) || hr_ == RPC_E_CHANGED_MODE; }
  HRESULT result() const { return hr_; }

 private:
  HRESULT hr_;
  Leave leave_;
};
