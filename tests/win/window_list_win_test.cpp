// The window scan and the process facts against a stand-in browser copied
// under browsers' names, with real windows under Wine on Xvfb.
#include "watch/window_list_win.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/win/stand_in_browser.h"
#include "watch/window_events_win.h"
#include "win/win_text_win.h"

namespace {

TopWindow topWindow(HWND window, DWORD pid) { return {reinterpret_cast<std::uintptr_t>(window), pid}; }

bool listed(const std::vector<TopWindow>& windows, HWND window, DWORD pid) {
  return std::count(windows.begin(), windows.end(), topWindow(window, pid)) == 1;
}

// The window listed without its caption; nothing when it is not.
std::optional<TopWindow> bareWindow(const std::vector<TopWindow>& windows, HWND window, DWORD pid) {
  for (const TopWindow& w : windows) {
    if (w.handle == topWindow(window, pid).handle && w.processId == pid && !w.captioned) return w;
  }
  return std::nullopt;
}

bool anyOf(const std::vector<TopWindow>& windows, DWORD pid) {
  return std::any_of(windows.begin(), windows.end(), [&](const TopWindow& w) { return w.processId == pid; });
}

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(WindowList, ABrowsersCaptionedWindowsAreListedUnderItsPidAsTheyComeAndGo) {
  BrowserFolder folder;
  ASSERT_TRUE(folder.created());
  StandInBrowser browser(folder, L"msedge.exe", L"--title \"하로비 테스트 - Microsoft Edge\"");
  ASSERT_TRUE(browser.started());
  const std::optional<BrowserStatus> up = browser.ready();
  ASSERT_TRUE(up);
  ASSERT_EQ(up->pid, browser.pid());
  const HWND main = up->windows.at("main");

  WinWindowList list;
  std::size_t lookedAt = 0;
  EXPECT_TRUE(listed(list.visibleTopWindows(lookedAt), main, browser.pid()));
  const std::optional<std::string> image = list.processImagePath(browser.pid());
  ASSERT_TRUE(image);
  EXPECT_TRUE(endsWith(*image, "\\msedge.exe")) << *image;

  // A second window of the same process, then its caption text taken away
  // and given back: the scan follows the text, not only the style.
  std::optional<BrowserStatus> now = browser.command("open second 두 번째 창");
  ASSERT_TRUE(now);
  const HWND second = now->windows.at("second");
  std::vector<TopWindow> windows = list.visibleTopWindows(lookedAt);
  EXPECT_TRUE(listed(windows, main, browser.pid()) && listed(windows, second, browser.pid()));

  ASSERT_TRUE(browser.command("title second"));
  windows = list.visibleTopWindows(lookedAt);
  EXPECT_FALSE(listed(windows, second, browser.pid())) << "a captioned window without a caption text";
  EXPECT_TRUE(listed(windows, main, browser.pid()));
  ASSERT_TRUE(browser.command("title second 다시 제목"));
  EXPECT_TRUE(listed(list.visibleTopWindows(lookedAt), second, browser.pid()));

  // Closed, the window goes and the other stays.
  ASSERT_TRUE(browser.command("close second"));
  windows = list.visibleTopWindows(lookedAt);
  EXPECT_FALSE(listed(windows, second, browser.pid()));
  EXPECT_TRUE(listed(windows, main, browser.pid()));
}

TEST(WindowList, HiddenAndOwnedWindowsAreNotListedAndUncaptionedOnesAreMarked) {
  BrowserFolder folder;
  ASSERT_TRUE(folder.created());
  // All at once: a start under Wine takes a while.
  const wchar_t* const styles[] = {L"hidden", L"owned", L"nocaption", L"kiosk"};
  std::vector<std::unique_ptr<StandInBrowser>> browsers;
  for (const wchar_t* style : styles) {
    browsers.push_back(std::make_unique<StandInBrowser>(folder, L"chrome.exe", std::wstring(L"--style ") + style));
  }
  WinWindowList list;
  std::size_t lookedAt = 0;
  for (std::size_t i = 0; i < browsers.size(); ++i) {
    SCOPED_TRACE(narrow(styles[i]));
    ASSERT_TRUE(browsers[i]->started());
    const std::optional<BrowserStatus> up = browsers[i]->ready();
    ASSERT_TRUE(up);
    DWORD owner = 0;
    const HWND main = up->windows.at("main");
    ::GetWindowThreadProcessId(main, &owner);
    ASSERT_EQ(owner, browsers[i]->pid());
    const std::vector<TopWindow> windows = list.visibleTopWindows(lookedAt);
    if (std::wstring(styles[i]) == L"nocaption" || std::wstring(styles[i]) == L"kiosk") {
      // Listed, for a browser in full screen, but not as captioned, with
      // where it lies: only the one over the whole monitor covers it.
      const std::optional<TopWindow> bare = bareWindow(windows, main, owner);
      ASSERT_TRUE(bare);
      EXPECT_FALSE(listed(windows, main, owner));
      EXPECT_EQ(coversItsMonitor(*bare), std::wstring(styles[i]) == L"kiosk");
      EXPECT_EQ(bare->monitor, (ScreenRect{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)}));
    } else {
      EXPECT_FALSE(anyOf(windows, owner));
    }
    EXPECT_GE(lookedAt, windows.size());
  }
}

// A browser in full screen takes the caption and the sizing frame off its
// window; the list keeps the window, marked, and it comes back captioned.
TEST(WindowList, AWindowInFullScreenStaysListedWithoutItsCaption) {
  BrowserFolder folder;
  ASSERT_TRUE(folder.created());
  StandInBrowser browser(folder, L"firefox.exe", L"--title \"영상 \u2014 Mozilla Firefox\"");
  ASSERT_TRUE(browser.started());
  const std::optional<BrowserStatus> up = browser.ready();
  ASSERT_TRUE(up);
  const HWND main = up->windows.at("main");
  const TopWindow captioned = topWindow(main, browser.pid());
  WinWindowList list;
  std::size_t lookedAt = 0;
  ASSERT_TRUE(listed(list.visibleTopWindows(lookedAt), main, browser.pid()));

  ASSERT_TRUE(browser.command("fullscreen main"));
  std::vector<TopWindow> windows = list.visibleTopWindows(lookedAt);
  EXPECT_TRUE(bareWindow(windows, main, browser.pid()));
  EXPECT_EQ(std::count(windows.begin(), windows.end(), captioned), 0);

  ASSERT_TRUE(browser.command("windowed main"));
  windows = list.visibleTopWindows(lookedAt);
  EXPECT_EQ(std::count(windows.begin(), windows.end(), captioned), 1);
}

TEST(WindowList, ABackgroundBrowserWithoutWindowsIsNotListedButItsProcessIs) {
  BrowserFolder folder;
  ASSERT_TRUE(folder.created());
  StandInBrowser browser(folder, L"whale.exe", L"--style none --stay");
  ASSERT_TRUE(browser.started());
  ASSERT_TRUE(browser.ready());
  WinWindowList list;
  std::size_t lookedAt = 0;
  EXPECT_FALSE(anyOf(list.visibleTopWindows(lookedAt), browser.pid()));

  const std::optional<BrowserStatus> opened = browser.command("open w 네이버 웨일");
  ASSERT_TRUE(opened);
  EXPECT_TRUE(listed(list.visibleTopWindows(lookedAt), opened->windows.at("w"), browser.pid()));
  ASSERT_TRUE(browser.command("close w"));
  EXPECT_FALSE(anyOf(list.visibleTopWindows(lookedAt), browser.pid()));
  EXPECT_TRUE(list.processStartTime(browser.pid())) << "it stays running without windows";
}

TEST(WindowList, ProcessFactsHoldWhileTheProcessRunsAndGoWithIt) {
  // Hangul folders down to an image path of MAX_PATH - 1 characters, which
  // the first buffer holds with not one to spare. (Wine starts nothing
  // from a longer path: CreateProcessW fails with ERROR_INVALID_NAME.)
  BrowserFolder folder;
  ASSERT_TRUE(folder.created());
  const std::size_t exeName = std::wstring(L"\\chrome.exe").size();
  const std::wstring level = L"하로비 브라우저 " + std::wstring(61, L'x');
  // Each level takes its name and a backslash; the last one the rest.
  for (std::size_t missing; (missing = MAX_PATH - 1 - exeName - folder.path().size()) > 0;) {
    ASSERT_GE(missing, 2u);
    ASSERT_TRUE(folder.deepen(missing >= level.size() + 3 ? level : std::wstring(missing - 1, L'x')));
  }
  StandInBrowser browser(folder, L"chrome.exe", L"--style none");
  ASSERT_TRUE(browser.started());
  ASSERT_TRUE(browser.ready());
  ASSERT_EQ(browser.exe().size(), static_cast<std::size_t>(MAX_PATH - 1));

  WinWindowList list;
  std::size_t lookedAt = 0;
  const std::optional<std::string> image = list.processImagePath(browser.pid());
  ASSERT_TRUE(image);
  EXPECT_EQ(widen(*image), browser.exe());

  const std::optional<std::uint64_t> started = list.processStartTime(browser.pid());
  ASSERT_TRUE(started);
  FILETIME created{}, exited{}, kernel{}, user{};
  ASSERT_TRUE(::GetProcessTimes(browser.process(), &created, &exited, &kernel, &user));
  EXPECT_EQ(*started, (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime);
  EXPECT_EQ(list.processStartTime(browser.pid()), started) << "the same on every call";

  // Ended, while this test still holds the process object open: the id
  // opens, but names no running process.
  browser.end();
  EXPECT_EQ(list.processStartTime(browser.pid()), std::nullopt);
  EXPECT_EQ(list.processImagePath(browser.pid()), std::nullopt);

  for (const std::uint32_t pid : {0u, 0xFFFFFFF0u}) {
    EXPECT_EQ(list.processStartTime(pid), std::nullopt) << pid;
    EXPECT_EQ(list.processImagePath(pid), std::nullopt) << pid;
  }
}

// Wine accepts the hooks and delivers nothing through them, so what can be
// checked here is the start itself.
TEST(WindowEvents, StartsOnceForTheProcess) {
  WinWindowEvents events;
  const Error started = events.start([](const WindowEvent&) {});
  ASSERT_FALSE(started) << started.text();
  WinWindowEvents another;
  EXPECT_TRUE(another.start([](const WindowEvent&) {})) << "the handler is the process's one";
  EXPECT_TRUE(events.start([](const WindowEvent&) {}));
}

}  // namespace
