// Stands in for a browser: top-level windows of chosen kinds, made, retitled
// and closed on a test's command, and a file that tells the test the
// process id and the windows' handles.
//
//   zobrin-test-browser.exe [--title TEXT] [--style visible|hidden|owned|nocaption|kiosk|none] [--delay MS]
//                           [--info FILE] [--commands FILE] [--stay]
//
// After the delay it makes its first window, titled TEXT: "visible" is a
// captioned top-level window, "hidden" the same never shown, "owned" a
// captioned popup owned by a hidden window (as a dialog is), "nocaption" a
// visible popup without a caption, "kiosk" such a popup over the whole
// primary monitor (as a browser started in kiosk mode shows), and "none"
// makes no window at all.
//
// Without --commands the info file gets one line once the window exists,
// with hwnd 0 for "none":
//   {"pid":1234,"hwnd":65602}
//
// With --commands the program reads FILE every 50 ms (a missing file reads
// as empty) and carries out each new complete line once, in order. A line
// ends in \n (a \r before it is dropped); a line still being written is
// left for the next read.
//   open ID TITLE    makes a visible captioned top-level window
//   title ID TITLE   sets the window's title
//   close ID         destroys the window
//   fullscreen ID    takes the caption and the sizing frame off, as a
//                    browser in full screen does
//   windowed ID      puts them back
//   quit             ends the program; later lines are not read
// The first window has the id "main". An ID is 1 to 64 of A-Z a-z 0-9 _ . -;
// TITLE is the rest of the line after one space, UTF-8, and may be empty.
// The info file then holds one line, written at the start and after every
// read that carried out a line or saw a window go:
//   {"pid":1234,"done":3,"windows":{"main":65602,"a":65604}}
// "done" counts the lines carried out, failed ones too. The first line
// that failed (an unknown command, an id in use or unknown, a window that
// could not be made) adds "error":"line N: what".
//
// --commands needs --info. The program ends when its last window goes, closed by a command or from
// outside, unless --stay keeps it running without windows, as a browser
// does in the background, until "quit". A program that never had a window
// runs until it is ended.
//
// Each write of the info file replaces it whole, so that a reader polling
// it never sees a part of one.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "win/unique_handle_win.h"
#include "win/win_text_win.h"

namespace {

constexpr const wchar_t* kWindowClass = L"ZobrinTestBrowser";
constexpr UINT kPollMs = 50;

struct Options {
  std::wstring title = L"zobrin test browser";
  std::wstring style = L"visible";
  DWORD delayMs = 0;
  std::wstring infoFile;
  std::wstring commandFile;
  bool stay = false;
};

bool parseOptions(int argc, wchar_t** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::wstring name = argv[i];
    if (name == L"--stay") {
      options.stay = true;
      continue;
    }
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
    } else if (name == L"--commands") {
      options.commandFile = value;
    } else {
      return false;
    }
  }
  if (!options.commandFile.empty() && options.infoFile.empty()) return false;
  return options.style == L"visible" || options.style == L"hidden" || options.style == L"owned" ||
         options.style == L"nocaption" || options.style == L"kiosk" || options.style == L"none";
}

// The program's windows by id, and what the command file has given so far.
// One thread: the window procedure and the poll both run in the message
// loop of wWinMain.
struct Browser {
  Options options;
  HINSTANCE instance = nullptr;
  std::map<std::string, unique_hwnd> windows;
  std::uint64_t consumed = 0;  // bytes of the command file carried out
  std::uint64_t done = 0;
  std::string firstError;
  bool windowWent = false;
  bool quitting = false;
};
Browser* browser = nullptr;

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY && browser) {
    for (auto it = browser->windows.begin(); it != browser->windows.end(); ++it) {
      if (it->second.get() != window) continue;
      // Destroyed already (closed from outside, or by its owner).
      (void)it->second.release();
      browser->windows.erase(it);
      browser->windowWent = true;
      if (browser->windows.empty() && !browser->options.stay) ::PostQuitMessage(0);
      break;
    }
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

HWND makeWindow(HINSTANCE instance, HWND owner, const std::wstring& title, DWORD style, int offset = 0) {
  return ::CreateWindowExW(0, kWindowClass, title.c_str(), style, 100 + offset, 100 + offset, 400, 300, owner, nullptr,
                           instance, nullptr);
}

// Written under another name and then renamed. The rename is tried again
// for a while: on Windows a reader that has the file open can refuse it.
bool writeWhole(const std::wstring& file, const std::string& text) {
  const std::wstring temporary = file + L"." + std::to_wstring(::GetCurrentProcessId()) + L".tmp";
  {
    const unique_file_handle out(
        ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out) return false;
    DWORD written = 0;
    if (!::WriteFile(out.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written != text.size()) {
      return false;
    }
  }
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (::MoveFileExW(temporary.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    ::Sleep(10);
  }
  return false;
}

std::string handleText(HWND window) { return std::to_string(reinterpret_cast<std::uintptr_t>(window)); }

// The line of the program without a command file.
bool writeInfo(const std::wstring& file, HWND window) {
  return writeWhole(file, "{\"pid\":" + std::to_string(::GetCurrentProcessId()) + ",\"hwnd\":" +
                              std::to_string(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(window))) +
                              "}\n");
}

// Ids and error texts need no JSON escapes: ids are checked, errors are
// the program's own words.
bool writeStatus(const Browser& b) {
  std::string line =
      "{\"pid\":" + std::to_string(::GetCurrentProcessId()) + ",\"done\":" + std::to_string(b.done) + ",\"windows\":{";
  bool first = true;
  for (const auto& [id, window] : b.windows) {
    if (!first) line += ',';
    first = false;
    line += "\"" + id + "\":" + handleText(window.get());
  }
  line += "}";
  if (!b.firstError.empty()) line += ",\"error\":\"" + b.firstError + "\"";
  return writeWhole(b.options.infoFile, line + "}\n");
}

bool validId(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  for (const char c : id) {
    const bool ok =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// Splits "word rest" at its first space; rest is empty when there is none.
std::pair<std::string_view, std::string_view> firstWord(std::string_view text) {
  const std::size_t space = text.find(' ');
  if (space == std::string_view::npos) return {text, {}};
  return {text.substr(0, space), text.substr(space + 1)};
}

// Nothing when the line was carried out, else what was wrong with it.
std::optional<std::string> carryOut(Browser& b, std::string_view line) {
  const auto [command, arguments] = firstWord(line);
  if (command == "quit") {
    b.quitting = true;
    return std::nullopt;
  }
  const auto [idText, title] = firstWord(arguments);
  const std::string id(idText);
  if (command != "open" && command != "title" && command != "close" && command != "fullscreen" &&
      command != "windowed") {
    return "unknown command";
  }
  if (!validId(id)) return "bad id";
  const auto it = b.windows.find(id);
  if (command == "open") {
    if (it != b.windows.end()) return "id in use";
    // Cascaded, so that many windows do not all sit on one spot.
    const int offset = static_cast<int>(b.done % 20) * 10;
    unique_hwnd window(makeWindow(b.instance, nullptr, widen(title), WS_OVERLAPPEDWINDOW | WS_VISIBLE, offset));
    if (!window) return "window not made";
    b.windows.emplace(id, std::move(window));
    return std::nullopt;
  }
  if (it == b.windows.end()) return "unknown id";
  if (command == "title") {
    if (!::SetWindowTextW(it->second.get(), widen(title).c_str())) return "title not set";
    return std::nullopt;
  }
  if (command == "fullscreen" || command == "windowed") {
    // As the browsers go full screen: the caption and the sizing frame go,
    // and come back on the way out.
    const HWND window = it->second.get();
    const LONG frame = WS_CAPTION | WS_THICKFRAME;
    const LONG style = ::GetWindowLongW(window, GWL_STYLE);
    ::SetWindowLongW(window, GWL_STYLE, command == "fullscreen" ? (style & ~frame) : (style | frame));
    if (!::SetWindowPos(window, nullptr, 0, 0, 0, 0,
                        SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE)) {
      return "style not set";
    }
    return std::nullopt;
  }
  // Out of the map before it goes, so that its WM_DESTROY finds nothing to
  // take out; the empty-map check is then this one's.
  unique_hwnd window = std::move(it->second);
  b.windows.erase(it);
  window.reset();
  if (b.windows.empty() && !b.options.stay) b.quitting = true;
  return std::nullopt;
}

// What the command file holds past the part carried out; nothing when it
// cannot be read (it may not exist yet).
std::optional<std::string> unreadCommands(const Browser& b) {
  const unique_file_handle file(::CreateFileW(b.options.commandFile.c_str(), GENERIC_READ,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::nullopt;
  LARGE_INTEGER position{};
  position.QuadPart = static_cast<LONGLONG>(b.consumed);
  if (!::SetFilePointerEx(file.get(), position, nullptr, FILE_BEGIN)) return std::nullopt;
  std::string text;
  char chunk[4096];
  DWORD n = 0;
  while (::ReadFile(file.get(), chunk, sizeof chunk, &n, nullptr) && n > 0) text.append(chunk, n);
  return text;
}

void poll(Browser& b) {
  bool changed = std::exchange(b.windowWent, false);
  if (const std::optional<std::string> text = unreadCommands(b)) {
    std::size_t start = 0;
    for (std::size_t end; !b.quitting && (end = text->find('\n', start)) != std::string::npos; start = end + 1) {
      std::string_view line(text->data() + start, end - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      ++b.done;
      if (const std::optional<std::string> error = carryOut(b, line); error && b.firstError.empty()) {
        b.firstError = "line " + std::to_string(b.done) + ": " + *error;
      }
      changed = true;
    }
    b.consumed += start;
  }
  // A command's window may have gone with its WM_DESTROY seen meanwhile.
  b.windowWent = false;
  if (changed && !writeStatus(b)) ::ExitProcess(5);
  if (b.quitting) ::PostQuitMessage(0);
}

void CALLBACK onPollTimer(HWND, UINT, UINT_PTR, DWORD) {
  if (browser && !browser->quitting) poll(*browser);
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

  unique_hwnd owner;
  Browser state;
  state.options = options;
  state.instance = instance;
  unique_hwnd main;
  if (options.style == L"visible") {
    main.reset(makeWindow(instance, nullptr, options.title, WS_OVERLAPPEDWINDOW | WS_VISIBLE));
  } else if (options.style == L"hidden") {
    main.reset(makeWindow(instance, nullptr, options.title, WS_OVERLAPPEDWINDOW));
  } else if (options.style == L"owned") {
    // GetParent names the owner only of a popup, so the owned window is a
    // captioned popup, as a dialog is.
    owner.reset(makeWindow(instance, nullptr, L"", WS_OVERLAPPEDWINDOW));
    if (owner) {
      main.reset(makeWindow(instance, owner.get(), options.title, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE));
    }
  } else if (options.style == L"nocaption") {
    main.reset(makeWindow(instance, nullptr, options.title, WS_POPUP | WS_VISIBLE));
  } else if (options.style == L"kiosk") {
    main.reset(::CreateWindowExW(0, kWindowClass, options.title.c_str(), WS_POPUP | WS_VISIBLE, 0, 0,
                                 ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr,
                                 instance, nullptr));
  }
  if (options.style != L"none" && !main) return 4;
  const HWND mainWindow = main.get();
  if (main) state.windows.emplace("main", std::move(main));
  browser = &state;

  if (options.commandFile.empty()) {
    if (!options.infoFile.empty() && !writeInfo(options.infoFile, mainWindow)) return 5;
  } else {
    if (!writeStatus(state)) return 5;
    if (!::SetTimer(nullptr, 0, kPollMs, onPollTimer)) return 6;
  }

  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  // The windows that are left end with the process. Destroyed one by one
  // they would each wait for Wine's X11 driver, two seconds apiece on a
  // display without a window manager.
  browser = nullptr;
  for (auto& [id, window] : state.windows) (void)window.release();
  (void)owner.release();
  return 0;
}
