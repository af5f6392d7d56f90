#pragma once

// One owner for each Windows resource: move-only, released in the destructor.

#include <windows.h>

#include <utility>

template <class Traits>
class unique_handle {
 public:
  using pointer = typename Traits::pointer;

  unique_handle() = default;
  explicit unique_handle(pointer value) : value_(value) {}
  unique_handle(const unique_handle&) = delete;
  unique_handle& operator=(const unique_handle&) = delete;
  unique_handle(unique_handle&& other) noexcept : value_(other.release()) {}
  unique_handle& operator=(unique_handle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ~unique_handle() { reset(); }

  pointer get() const { return value_; }
  explicit operator bool() const { return Traits::valid(value_); }

  void reset(pointer value = Traits::invalid()) {
    if (Traits::valid(value_)) Traits::close(value_);
    value_ = value;
  }
  [[nodiscard]] pointer release() { return std::exchange(value_, Traits::invalid()); }

 private:
  pointer value_ = Traits::invalid();
};

struct KernelHandleTraits {  // handles whose failure value is null (mutexes, processes, threads)
  using pointer = HANDLE;
  static pointer invalid() { return nullptr; }
  static bool valid(pointer h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void close(pointer h) { ::CloseHandle(h); }
};
using unique_kernel_handle = unique_handle<KernelHandleTraits>;

struct FileHandleTraits {  // CreateFileW's failure value is INVALID_HANDLE_VALUE
  using pointer = HANDLE;
  static pointer invalid() { return INVALID_HANDLE_VALUE; }
  static bool valid(pointer h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void close(pointer h) { ::CloseHandle(h); }
};
using unique_file_handle = unique_handle<FileHandleTraits>;

// Handles whose only failure value is null, each with its close function.
template <class Handle, auto Close>
struct NullInvalidTraits {
  using pointer = Handle;
  static pointer invalid() { return nullptr; }
  static bool valid(pointer h) { return h != nullptr; }
  static void close(pointer h) { Close(h); }
};

using unique_hkey = unique_handle<NullInvalidTraits<HKEY, &::RegCloseKey>>;
using unique_hmodule = unique_handle<NullInvalidTraits<HMODULE, &::FreeLibrary>>;
using unique_hwnd = unique_handle<NullInvalidTraits<HWND, &::DestroyWindow>>;
using unique_hicon = unique_handle<NullInvalidTraits<HICON, &::DestroyIcon>>;
using unique_hmenu = unique_handle<NullInvalidTraits<HMENU, &::DestroyMenu>>;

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
