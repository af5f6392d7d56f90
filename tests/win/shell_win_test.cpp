// The tray, the notification fallback and the logon task for real under
// Wine.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

#include "app/desktop_shell_win.h"
#include "app/notifier_win.h"
#include "app/toast_win.h"
#include "app/tray_win.h"
#include "context/app_context.h"
#include "control/command_runner_win.h"
#include "control/installed_programs_win.h"
#include "control/wmi_win.h"
#include "data/file_system.h"
#include "win/win_text_win.h"

namespace {

// Pumps this thread's messages until `done` or the time is up.
template <class Done>
bool pumpUntil(Done done, int milliseconds = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  MSG msg;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    ::Sleep(10);
  }
  return true;
}

struct SeenMenu {
  std::vector<std::wstring> labels;  // empty for a separator
  bool found = false;
  POINT at{};  // its top left corner
};
SeenMenu* seenMenu = nullptr;
int downPresses = 0;

// Runs inside the menu's own loop: reads the open menu, then walks down to
// the wanted item and chooses it with the keyboard.
void CALLBACK readAndChoose(HWND, UINT, UINT_PTR id, DWORD) {
  HWND popup = ::FindWindowW(L"#32768", nullptr);
  if (!popup || !::IsWindowVisible(popup)) return;
  ::KillTimer(nullptr, id);
  HMENU menu = reinterpret_cast<HMENU>(::SendMessageW(popup, MN_GETHMENU, 0, 0));
  seenMenu->found = menu != nullptr;
  RECT rect{};
  ::GetWindowRect(popup, &rect);
  seenMenu->at = {rect.left, rect.top};
  for (int i = 0; menu && i < ::GetMenuItemCount(menu); ++i) {
    wchar_t text[64] = {};
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_STRING | MIIM_STATE;
    info.dwTypeData = text;
    info.cch = 64;
    ::GetMenuItemInfoW(menu, i, TRUE, &info);
    const bool separator = info.fType & MFT_SEPARATOR;
    seenMenu->labels.push_back(separator ? L"" : text);
    if (!separator) {
      EXPECT_FALSE(info.fState & (MFS_DISABLED | MFS_CHECKED)) << narrow(text);
    }
  }
  for (int i = 0; i < downPresses; ++i) ::PostMessageW(popup, WM_KEYDOWN, VK_DOWN, 0);
  ::PostMessageW(popup, WM_KEYDOWN, VK_RETURN, 0);
}

// A menu that should not have opened: counted, and closed so that the test
// goes on.
int extraMenus = 0;
void CALLBACK closeExtraMenu(HWND, UINT, UINT_PTR, DWORD) {
  HWND popup = ::FindWindowW(L"#32768", nullptr);
  if (!popup || !::IsWindowVisible(popup)) return;
  ++extraMenus;
  ::EndMenu();
}

TEST(Tray, IconMenuOnEitherButtonOrTheKeyboardAndTheChosenHandlerOnTheTrayThread) {
  TrayIcon tray;
  ASSERT_FALSE(tray.create());
  const DWORD trayThread = ::GetCurrentThreadId();
  std::vector<std::string> ran;
  std::vector<TrayMenuItem> items = {
      {"바람솔's 하로비", false, [&] { ran.push_back("home"); }},
      {"", true, nullptr},
      {"관리페이지 열기", false,
       [&] {
         EXPECT_EQ(::GetCurrentThreadId(), trayThread);
         ran.push_back("admin");
       }},
      {"종료", false, [&] { ran.push_back("exit"); }},
  };
  // This test program has no icon resource: the standard icon stands in.
  const Error shown = tray.show(kTrayTooltip, items);
  ASSERT_FALSE(shown) << shown.text();

  // The icon's callbacks as the shell sends them with version 4: the event
  // and the icon in lParam, the place in wParam. The keyboard's menu opens
  // there, the mouse's at the cursor.
  const POINT icon{300, 200};
  ::SetCursorPos(40, 30);
  POINT cursor{};
  ::GetCursorPos(&cursor);
  ASSERT_FALSE(cursor.x == icon.x && cursor.y == icon.y);
  const struct {
    std::vector<UINT> events;
    int downs;
    std::string handler;
    bool atIcon;
  } cases[] = {
      {{WM_RBUTTONUP}, 2, "admin", false},
      {{WM_LBUTTONUP}, 1, "home", false},
      {{WM_RBUTTONUP}, 3, "exit", false},
      {{NIN_KEYSELECT}, 2, "admin", true},
      {{WM_CONTEXTMENU}, 1, "home", true},
      // The right button: its release, and at once the shell's WM_CONTEXTMENU.
      {{WM_RBUTTONUP, WM_CONTEXTMENU}, 2, "admin", false},
      // A click that is not a release opens nothing.
      {{WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MOUSEMOVE, NIN_SELECT}, 0, "", false},
  };
  for (const auto& c : cases) {
    const std::string what = c.handler.empty() ? "no menu" : c.handler + " by event " + std::to_string(c.events[0]);
    SeenMenu seen;
    seenMenu = &seen;
    downPresses = c.downs;
    ran.clear();
    extraMenus = 0;
    if (!c.handler.empty()) ::SetTimer(nullptr, 0, 50, &readAndChoose);
    for (UINT event : c.events) {
      ::PostMessageW(tray.window(), kTrayCallbackMessage, MAKEWPARAM(icon.x, icon.y), MAKELPARAM(event, kTrayIconId));
    }
    if (!c.handler.empty()) {
      EXPECT_TRUE(pumpUntil([&] { return !ran.empty(); })) << "no handler ran for " << what;
    }
    const UINT_PTR guard = ::SetTimer(nullptr, 0, 20, &closeExtraMenu);
    pumpUntil([] { return false; }, 300);
    ::KillTimer(nullptr, guard);
    EXPECT_EQ(extraMenus, 0) << what;
    if (c.handler.empty()) {
      EXPECT_TRUE(ran.empty());
      continue;
    }
    EXPECT_EQ(ran, std::vector<std::string>{c.handler});
    ASSERT_TRUE(seen.found) << what;
    EXPECT_EQ(seen.labels, (std::vector<std::wstring>{L"바람솔's 하로비", L"", L"관리페이지 열기", L"종료"}));
    const POINT expected = c.atIcon ? icon : cursor;
    EXPECT_EQ(std::make_pair(seen.at.x, seen.at.y), std::make_pair(expected.x, expected.y)) << what;
  }

  // The icon comes back when Explorer announces a new taskbar.
  ::SendMessageW(tray.window(), ::RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  tray.showBalloon("실행안내", "바람솔's 하로비가 실행되었습니다.", true);
  tray.remove();
  tray.showBalloon("waits", "for an icon that is gone", false);
}

// What the tray asked of the shell, and what the shell answered.
struct ShellCall {
  DWORD message;
  bool balloon;
  BOOL answer;
  bool operator==(const ShellCall&) const = default;
};
void PrintTo(const ShellCall& c, std::ostream* os) {
  *os << "{message " << c.message << (c.balloon ? ", balloon" : "") << ", answer " << c.answer << "}";
}
std::vector<ShellCall> shellCalls;

BOOL WINAPI recordShellCall(DWORD message, NOTIFYICONDATAW* data) {
  const BOOL answer = ::Shell_NotifyIconW(message, data);
  shellCalls.push_back({message, (data->uFlags & NIF_INFO) != 0, answer});
  return answer;
}

NOTIFYICONDATAW iconOf(HWND window) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window;
  data.uID = kTrayIconId;
  return data;
}

// A change of nothing, which the shell grants only for an icon it holds.
bool shellHoldsIcon(HWND window) {
  NOTIFYICONDATAW data = iconOf(window);
  return ::Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

TEST(Tray, TaskbarCreatedKeepsTheIconItsVersionAndItsBalloonsAndTheEndRemovesIt) {
  TrayIcon tray(&recordShellCall);
  ASSERT_FALSE(tray.create());
  shellCalls.clear();
  ASSERT_FALSE(tray.show(kTrayTooltip, {}));
  EXPECT_EQ(shellCalls, (std::vector<ShellCall>{{NIM_ADD, false, TRUE}, {NIM_SETVERSION, false, TRUE}}));

  const struct {
    const char* why;
    bool iconKept;
    std::vector<ShellCall> calls;
  } cases[] = {
      // Explorer restarted and lost it: added anew, and the new icon needs its version again.
      {"Explorer restart", false, {{NIM_ADD, false, TRUE}, {NIM_SETVERSION, false, TRUE}, {NIM_MODIFY, true, TRUE}}},
      // A display's DPI changed: Explorer still has the icon and refuses to add it again.
      {"DPI change",
       true,
       {{NIM_ADD, false, FALSE}, {NIM_MODIFY, false, TRUE}, {NIM_SETVERSION, false, TRUE}, {NIM_MODIFY, true, TRUE}}},
  };
  const UINT taskbarCreated = ::RegisterWindowMessageW(L"TaskbarCreated");
  for (const auto& c : cases) {
    if (!c.iconKept) {
      NOTIFYICONDATAW data = iconOf(tray.window());
      ASSERT_TRUE(::Shell_NotifyIconW(NIM_DELETE, &data));
    }
    shellCalls.clear();
    ::SendMessageW(tray.window(), taskbarCreated, 0, 0);
    EXPECT_TRUE(shellHoldsIcon(tray.window())) << c.why;
    tray.showBalloon("실행안내", "바람솔's 하로비가 실행되었습니다.", true);
    EXPECT_EQ(shellCalls, c.calls) << c.why << ": the balloon goes out at once";
  }

  shellCalls.clear();
  tray.remove();
  EXPECT_EQ(shellCalls, (std::vector<ShellCall>{{NIM_DELETE, false, TRUE}}));
  EXPECT_FALSE(shellHoldsIcon(tray.window())) << "no icon is left behind";
}

// Shell_NotifyIconW sends Explorer a message and waits for the answer, and
// meanwhile the calling thread handles messages sent to its windows. This
// one has the tray's window hear of a new taskbar in the middle of its
// first NIM_ADD.
std::atomic<bool> newTaskbarDuringAdd{false};
BOOL WINAPI hearNewTaskbarDuringAdd(DWORD message, NOTIFYICONDATAW* data) {
  if (message == NIM_ADD && newTaskbarDuringAdd.exchange(false)) {
    ::SendMessageW(data->hWnd, ::RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  }
  return recordShellCall(message, data);
}

TEST(Tray, MessagesToTheTrayWindowDuringAShellCallDoNotHangIt) {
  // The tray's thread of its own: if it hangs, the test reports it and the
  // thread stays behind.
  auto shown = std::make_shared<std::promise<bool>>();
  std::thread([shown] {
    TrayIcon tray(&hearNewTaskbarDuringAdd);
    if (tray.create()) return shown->set_value(false);
    newTaskbarDuringAdd = true;
    const bool added = !tray.show(kTrayTooltip, {});
    shown->set_value(added && shellHoldsIcon(tray.window()));
    tray.remove();
  }).detach();
  std::future<bool> result = shown->get_future();
  ASSERT_EQ(result.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the tray's thread hangs";
  EXPECT_TRUE(result.get());
}

// A taskbar that comes late: until it is up every call fails, as
// Shell_NotifyIconW does while there is no Shell_TrayWnd; then the real
// shell answers. Each call is noted with its balloon's title.
struct LateCall {
  DWORD message;
  std::wstring balloon;
  BOOL answer;
  bool operator==(const LateCall&) const = default;
};
void PrintTo(const LateCall& c, std::ostream* os) {
  *os << "{message " << c.message << ", balloon \"" << narrow(c.balloon) << "\", answer " << c.answer << "}";
}
bool taskbarUp = false;
std::vector<LateCall> lateCalls;

BOOL WINAPI lateShell(DWORD message, NOTIFYICONDATAW* data) {
  const BOOL answer = taskbarUp ? ::Shell_NotifyIconW(message, data) : FALSE;
  lateCalls.push_back({message, (data->uFlags & NIF_INFO) ? data->szInfoTitle : L"", answer});
  return answer;
}

bool onlyRefusedAdds(const std::vector<LateCall>& calls) {
  for (const LateCall& c : calls) {
    if ((c.message != NIM_ADD && c.message != NIM_MODIFY) || !c.balloon.empty() || c.answer) return false;
  }
  return !calls.empty();
}

TEST(TrayWait, TheIconComesOnceWithTheTaskbarAndTheNewestWaitingBalloonsInOrder) {
  const UINT taskbarCreated = ::RegisterWindowMessageW(L"TaskbarCreated");
  const struct {
    const char* how;
    bool announced;
  } cases[] = {{"found by the timer", false}, {"announced by TaskbarCreated", true}};
  for (const auto& c : cases) {
    taskbarUp = false;
    lateCalls.clear();
    TrayIcon tray(&lateShell, TaskbarWait{std::chrono::milliseconds(20), std::chrono::minutes(5)});
    ASSERT_FALSE(tray.create());
    bool gaveUp = false;
    const Error shown = tray.show(kTrayTooltip, {}, nullptr, [&] { gaveUp = true; });
    EXPECT_FALSE(shown) << c.how << ": " << shown.text();
    EXPECT_FALSE(tray.shown());
    for (const char* title : {"1", "2", "3", "4"}) tray.showBalloon(title, "바람솔's 하로비가 실행되었습니다.", true);
    // show() has returned: the next tries come from the window's timer.
    ASSERT_TRUE(pumpUntil([] { return lateCalls.size() >= 6; })) << c.how;

    taskbarUp = true;
    const std::vector<LateCall> waiting = lateCalls;
    lateCalls.clear();
    if (c.announced) {
      ::SendMessageW(tray.window(), taskbarCreated, 0, 0);
      EXPECT_TRUE(tray.shown()) << "at once";
    }
    ASSERT_TRUE(pumpUntil([&] { return tray.shown(); })) << c.how;
    // Further ticks of the timer, had it been left running, would ask again.
    pumpUntil([] { return false; }, 200);
    EXPECT_TRUE(onlyRefusedAdds(waiting)) << c.how << ": no balloon goes to a missing taskbar";
    EXPECT_EQ(lateCalls, (std::vector<LateCall>{{NIM_ADD, L"", TRUE},
                                                {NIM_SETVERSION, L"", TRUE},
                                                {NIM_MODIFY, L"2", TRUE},
                                                {NIM_MODIFY, L"3", TRUE},
                                                {NIM_MODIFY, L"4", TRUE}}))
        << c.how;
    EXPECT_TRUE(shellHoldsIcon(tray.window())) << c.how;
    EXPECT_FALSE(gaveUp) << c.how;
    tray.remove();
  }
}

TEST(TrayWait, AfterTheWaitTheTrayTellsOnceStopsAskingAndANewTaskbarStillBringsTheIcon) {
  taskbarUp = false;
  lateCalls.clear();
  TrayIcon tray(&lateShell, TaskbarWait{std::chrono::milliseconds(10), std::chrono::milliseconds(300)});
  ASSERT_FALSE(tray.create());
  const DWORD trayThread = ::GetCurrentThreadId();
  int gaveUp = 0;
  ASSERT_FALSE(tray.show(kTrayTooltip, {}, nullptr, [&] {
    EXPECT_EQ(::GetCurrentThreadId(), trayThread);
    ++gaveUp;
  }));
  tray.showBalloon("실행안내", "바람솔's 하로비가 실행되었습니다.", true);
  ASSERT_TRUE(pumpUntil([&] { return gaveUp > 0; })) << "the wait ends";
  const std::size_t asked = lateCalls.size();
  // At least once more than at the creation; on a busy machine the timer's
  // messages come late and few.
  EXPECT_GE(asked, 2u) << "the timer asked again meanwhile";
  EXPECT_TRUE(onlyRefusedAdds(lateCalls));
  pumpUntil([] { return false; }, 300);
  EXPECT_EQ(gaveUp, 1);
  EXPECT_EQ(lateCalls.size(), asked) << "the timer is stopped";
  EXPECT_FALSE(tray.shown());

  taskbarUp = true;
  lateCalls.clear();
  ::SendMessageW(tray.window(), ::RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  EXPECT_EQ(lateCalls, (std::vector<LateCall>{
                           {NIM_ADD, L"", TRUE}, {NIM_SETVERSION, L"", TRUE}, {NIM_MODIFY, L"실행안내", TRUE}}));
  EXPECT_TRUE(shellHoldsIcon(tray.window()));
  tray.remove();
  EXPECT_FALSE(shellHoldsIcon(tray.window()));
}

// The browser that Wine's winebrowser starts, for one test: a shell command
// that notes the address in a host file. The value it replaces comes back.
class BrowserStandIn {
 public:
  explicit BrowserStandIn(const std::wstring& hostLog) {
    wchar_t old[1024] = {};
    DWORD size = sizeof old;
    if (::RegGetValueW(HKEY_CURRENT_USER, kKey, L"Browsers", RRF_RT_REG_SZ, nullptr, old, &size) == ERROR_SUCCESS) {
      old_ = old;
    }
    const std::wstring command = L"/bin/sh -c \"printf '%s\\n' \\\"$0\\\" >> " + hostLog + L"\"";
    set(command);
  }
  ~BrowserStandIn() {
    if (old_) {
      set(*old_);
    } else {
      ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, L"Browsers");
    }
  }

 private:
  static constexpr const wchar_t* kKey = L"Software\\Wine\\WineBrowser";
  static void set(const std::wstring& value) {
    ::RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"Browsers", REG_SZ, value.c_str(),
                      static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  }
  std::optional<std::wstring> old_;
};

TEST(DesktopShell, ExplorersDesktopOpensTheAddressAsItIs) {
  // A window of this process keeps Wine's desktop, which serves the shell's
  // windows, up.
  unique_hwnd window(
      ::CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr));
  ASSERT_TRUE(window);
  const std::wstring name = L"zobrin-shell-" + std::to_wstring(::GetCurrentProcessId()) + L".log";
  const std::wstring log = L"Z:\\tmp\\" + name;
  ::DeleteFileW(log.c_str());
  BrowserStandIn browser(L"/tmp/" + name);

  const std::string address = "http://127.0.0.1:9/zobrin-shell?a=1&b=2";
  const Error opened = WinDesktopShell().open(address);
  ASSERT_FALSE(opened) << opened.text();
  std::string seen;
  EXPECT_TRUE(pumpUntil(
      [&] {
        std::ifstream in(narrow(log));
        std::stringstream text;
        text << in.rdbuf();
        seen = text.str();
        return !seen.empty();
      },
      20000));
  EXPECT_EQ(seen, address + "\n") << "the ampersands need no escape on this way";
  ::DeleteFileW(log.c_str());
}

// Forwards to the real notifier and notes which way each notice went.
class WatchedNotifier final : public Notifier {
 public:
  explicit WatchedNotifier(Notifier& real) : real_(real) {}
  std::vector<std::string> seen;
  Error toastError;
  Error showToast(const Notification& n, const std::string& xml) override {
    toastError = real_.showToast(n, xml);
    seen.push_back(toastError ? "toast failed" : "toast");
    return toastError;
  }
  void showBalloon(const Notification& n) override {
    seen.push_back("balloon " + n.title);
    real_.showBalloon(n);
  }

 private:
  Notifier& real_;
};

class WineShell : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tray.create());
    ASSERT_FALSE(tray.show(kTrayTooltip, {}));
  }
  DiskFileSystem files;
  WinCommandRunner runner;
  TrayIcon tray;
  WinNotifier real{tray};
  WatchedNotifier notifier{real};
  WinWmiClient wmi;
  WinInstalledPrograms installed;
  AppContext ctx{files, runner, notifier, wmi, installed};
};

TEST_F(WineShell, NotificationsOffDoNothingOnReachTheBalloon) {
  ctx.settings.UseWinNoti = false;
  toastMessage(ctx, "실행안내", "바람솔's 하로비가 실행되었습니다.");
  EXPECT_TRUE(notifier.seen.empty());

  {
    std::lock_guard<std::mutex> lock(ctx.settingsLock);
    ctx.settings.UseWinNoti = true;
  }
  toastMessage(ctx, "실행안내", "<b>&</b>");
  // Wine has no toast service, so the notice goes to the tray's balloon.
  EXPECT_EQ(notifier.seen, (std::vector<std::string>{"toast failed", "balloon 실행안내"}));
  EXPECT_FALSE(notifier.toastError.text().empty());

  // The identity is known to the shell for real Windows.
  HKEY key = nullptr;
  ASSERT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Classes\\AppUserModelId\\하로비", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  wchar_t name[32] = {};
  DWORD size = sizeof name;
  EXPECT_EQ(::RegGetValueW(key, nullptr, L"DisplayName", RRF_RT_REG_SZ, nullptr, name, &size), ERROR_SUCCESS);
  EXPECT_STREQ(name, L"하로비");
  ::RegCloseKey(key);
}

}  // namespace
