#pragma once

// The stand-in browser (test_browser.cpp) copied under a browser's name
// into a folder of the test's own, and driven through its command file.

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/win/test_env.h"
#include "win/system_error_win.h"
#include "win/unique_handle_win.h"
#include "win/win_text_win.h"

struct FindHandleTraits {  // FindFirstFileW's failure value is INVALID_HANDLE_VALUE
  using pointer = HANDLE;
  static pointer invalid() { return INVALID_HANDLE_VALUE; }
  static bool valid(pointer h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void close(pointer h) { ::FindClose(h); }
};

// A new folder under the temporary one, removed with what is in it.
class BrowserFolder {
 public:
  BrowserFolder() {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    static int folders = 0;
    created_ = deepen(std::wstring(temp) + L"zobrin-browsers-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                      std::to_wstring(++folders));
  }
  // Goes one folder further in (name is a full path the first time): the
  // files made afterwards go there, and it goes too in the end.
  bool deepen(const std::wstring& name) {
    const std::wstring path = levels_.empty() ? name : file(name);
    if (!::CreateDirectoryW(path.c_str(), nullptr)) return false;
    levels_.push_back(path);
    return true;
  }
  BrowserFolder(const BrowserFolder&) = delete;
  BrowserFolder& operator=(const BrowserFolder&) = delete;
  ~BrowserFolder() {
    WIN32_FIND_DATAW found{};
    const unique_handle<FindHandleTraits> search(::FindFirstFileW((path() + L"\\*").c_str(), &found));
    if (search) {
      do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring file = this->file(name);
        // An executable may stay locked for a moment after its process ended.
        for (int i = 0; i < 50 && !::DeleteFileW(file.c_str()); ++i) ::Sleep(20);
      } while (::FindNextFileW(search.get(), &found));
    }
    for (auto level = levels_.rbegin(); level != levels_.rend(); ++level) ::RemoveDirectoryW(level->c_str());
  }

  bool created() const { return created_; }
  const std::wstring& path() const { return levels_.back(); }
  std::wstring file(const std::wstring& name) const { return path() + L"\\" + name; }

 private:
  std::vector<std::wstring> levels_;
  bool created_ = false;
};

// What the stand-in last wrote to its info file.
struct BrowserStatus {
  DWORD pid = 0;
  std::uint64_t done = 0;
  std::map<std::string, HWND> windows;
  std::string error;
};

// One run of the stand-in, ended when the test is done with it.
class StandInBrowser {
 public:
  // Copies the stand-in into the folder as exeName and starts it there with
  // a command file; options go before the file options.
  StandInBrowser(const BrowserFolder& folder, const std::wstring& exeName, const std::wstring& options = L"") {
    static int runs = 0;
    const std::wstring base = folder.file(L"run-" + std::to_wstring(++runs));
    commands_ = base + L".commands";
    info_ = base + L".json";
    exe_ = folder.file(exeName);
    const std::string source = windowsPath("ZOBRIN_TEST_BROWSER");
    if (!::CopyFileW(widen(source).c_str(), exe_.c_str(), FALSE) &&
        ::GetFileAttributesW(exe_.c_str()) == INVALID_FILE_ATTRIBUTES) {
      ADD_FAILURE() << "the stand-in browser " << source << " was not copied: " << win32Error("CopyFileW").text();
      return;
    }
    std::wstring command =
        L"\"" + exe_ + L"\" " + options + L" --commands \"" + commands_ + L"\" --info \"" + info_ + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(exe_.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &started)) {
      ADD_FAILURE() << "the stand-in browser did not start: " << win32Error("CreateProcessW").text();
      return;
    }
    process_.reset(started.hProcess);
    const unique_kernel_handle thread(started.hThread);
    pid_ = started.dwProcessId;
  }
  StandInBrowser(const StandInBrowser&) = delete;
  StandInBrowser& operator=(const StandInBrowser&) = delete;
  ~StandInBrowser() {
    end();
    ::DeleteFileW(commands_.c_str());
    ::DeleteFileW(info_.c_str());
  }

  bool started() const { return static_cast<bool>(process_); }
  DWORD pid() const { return pid_; }
  HANDLE process() const { return process_.get(); }
  const std::wstring& exe() const { return exe_; }

  // The status once the program is up; nothing when it wrote none in time.
  std::optional<BrowserStatus> ready() { return waitForDone(0); }

  // Runs one command line; the status once the program has carried it out.
  std::optional<BrowserStatus> command(const std::string& line) {
    const unique_file_handle file(::CreateFileW(commands_.c_str(), FILE_APPEND_DATA,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    const std::string text = line + "\n";
    DWORD written = 0;
    if (!file || !::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written != text.size()) {
      ADD_FAILURE() << "the command " << line << " was not written";
      return std::nullopt;
    }
    return waitForDone(++sent_);
  }

  // Ends it at once, as a crash would; the process object stays open.
  void end() {
    if (!process_) return;
    ::TerminateProcess(process_.get(), 0);
    ::WaitForSingleObject(process_.get(), 10000);
  }

 private:
  std::optional<BrowserStatus> waitForDone(std::uint64_t done) {
    for (int i = 0; i < 600; ++i) {
      if (const std::optional<BrowserStatus> status = read(); status && status->done >= done) {
        EXPECT_EQ(status->error, "") << "the stand-in refused a command";
        return status;
      }
      if (::WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "the stand-in browser did not carry out command " << done;
    return std::nullopt;
  }

  std::optional<BrowserStatus> read() const {
    const unique_file_handle file(::CreateFileW(info_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return std::nullopt;
    std::string text(4096, '\0');
    std::size_t size = 0;
    DWORD n = 0;
    while (::ReadFile(file.get(), text.data() + size, static_cast<DWORD>(text.size() - size), &n, nullptr) && n > 0) {
      size += n;
      if (size == text.size()) text.resize(text.size() * 2);
    }
    text.resize(size);
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object()) {
      ADD_FAILURE() << "the info file holds no JSON object: " << text;
      return std::nullopt;
    }
    BrowserStatus status;
    status.pid = json.value("pid", 0u);
    status.done = json.value("done", std::uint64_t{0});
    status.error = json.value("error", "");
    const nlohmann::json windows = json.value("windows", nlohmann::json::object());
    for (const auto& [id, handle] : windows.items()) {
      status.windows[id] = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(handle.get<std::uint64_t>()));
    }
    return status;
  }

  unique_kernel_handle process_;
  DWORD pid_ = 0;
  std::wstring exe_;
  std::wstring commands_;
  std::wstring info_;
  std::uint64_t sent_ = 0;
};
