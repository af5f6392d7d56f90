// Stands in for a browser: one top-level window of a chosen kind, made
// after an optional delay, and its process id and window handle written to
// a file for the test that started it.
//   zobrin-test-browser.exe [--title TEXT] [--style visible|hidden|owned|nocaption|none] [--delay MS] [--info FILE]
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/unique_handle_win.h"

namespace {

constexpr const wchar_t* kWindowClass = L"ZobrinTestBrowser";

struct Options {
  std::wstring title = L"zobrin test browser";
  std::wstring style = L"visible";
  DWORD delayMs = 0;
  std::wstring infoFile;
};

bool parseOptions(int argc, wchar_t** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::wstring name = argv[i];
    if (i + 1 >= argc) return false;
    const wchar_t* value = argv[++i];
    if (name == L"--title") {
      options.title = value;
    } else if (name == L"--style") {
      options.style = value;
    } else if (name == L"--delay") {
      options.delayMs = static_cast<DWORD>(std::wcstoul(value, nullptr, 10));
    } else if (name == L"--info") {
      options.infoFile = value;
    } else {
      return false;
    }
  }
  return options.style == L"visible" || options.style == L"hidden" || options.style == L"owned" ||
         options.style == L"nocaption" || options.style == L"none";
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY && ::GetWindowLongPtrW(window, GWLP_USERDATA) != 0) ::PostQuitMessage(0);
  return ::DefWindowProcW(window, message, wParam, lParam);
}

// The window whose closing ends the program.
HWND makeMainWindow(HINSTANCE instance, HWND owner, const std::wstring& title, DWORD style) {
  const HWND window =
      ::CreateWindowExW(0, kWindowClass, title.c_str(), style, 100, 100, 400, 300, owner, nullptr, instance, nullptr);
  if (window) ::SetWindowLongPtrW(window, GWLP_USERDATA, 1);
  return window;
}

// One line, written whole under another name and then renamed, so that a
// reader polling the file never sees a part of it.
bool writeInfo(const std::wstring& file, HWND window) {
  const std::string line = "{\"pid\":" + std::to_string(::GetCurrentProcessId()) + ",\"hwnd\":" +
                           std::to_string(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(window))) + "}\n";
  const std::wstring temporary = file + L"." + std::to_wstring(::GetCurrentProcessId()) + L".tmp";
  {
    const unique_file_handle out(
        ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out) return false;
    DWORD written = 0;
    if (!::WriteFile(out.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr) ||
        written != line.size()) {
      return false;
    }
  }
  return ::MoveFileExW(temporary.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  Options options;
  if (!parseOptions(__argc, __wargv, options)) return 2;
  ::Sleep(options.delayMs);

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = windowProc;
  wc.hInstance = instance;
  wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kWindowClass;
  if (!::RegisterClassExW(&wc)) return 3;

  // Owned by the process's message loop until the program ends.
  unique_hwnd owner;
  unique_hwnd main;
  if (options.style == L"visible") {
    main.reset(makeMainWindow(instance, nullptr, options.title, WS_OVERLAPPEDWINDOW | WS_VISIBLE));
  } else if (options.style == L"hidden") {
    main.reset(makeMainWindow(instance, nullptr, options.title, WS_OVERLAPPEDWINDOW));
  } else if (options.style == L"owned") {
    // GetParent names the owner only of a popup, so the owned window is a
    // captioned popup, as a dialog is.
    owner.reset(::CreateWindowExW(0, kWindowClass, L"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, instance,
                                  nullptr));
    if (owner) {
      main.reset(makeMainWindow(instance, owner.get(), options.title, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE));
    }
  } else if (options.style == L"nocaption") {
    main.reset(makeMainWindow(instance, nullptr, options.title, WS_POPUP | WS_VISIBLE));
  }
  if (options.style != L"none" && !main) return 4;

  if (!options.infoFile.empty() && !writeInfo(options.infoFile, main.get())) return 5;

  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  // The window is gone already when it was closed.
  (void)main.release();
  return 0;
}
