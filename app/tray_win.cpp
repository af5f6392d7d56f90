#include "app/tray_win.h"

#include <windowsx.h>

#include <algorithm>

#include "win/system_error_win.h"
#include "win/win_text_win.h"

namespace {

constexpr UINT_PTR kTaskbarRetryTimer = 1;

// Copies text into a fixed field of the shell's structure, cut so that the
// closing zero fits and no surrogate pair is split.
template <std::size_t N>
void copyField(wchar_t (&field)[N], const std::wstring& text) {
  std::size_t n = std::min(text.size(), N - 1);
  if (n > 0 && n < text.size() && IS_HIGH_SURROGATE(text[n - 1])) --n;
  std::copy_n(text.data(), n, field);
  field[n] = L'\0';
}

}  // namespace

TrayIcon::~TrayIcon() { remove(); }

Error TrayIcon::create() {
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &TrayIcon::windowProc;
  wc.hInstance = instance;
  wc.lpszClassName = kTrayWindowClass;
  if (!::RegisterClassExW(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return win32Error("register the tray window class");
  }
  taskbarCreated_ = ::RegisterWindowMessageW(L"TaskbarCreated");
  // A hidden top-level window rather than a message-only one: only
  // top-level windows hear that the taskbar was made anew.
  window_.reset(
      ::CreateWindowExW(0, kTrayWindowClass, L"하로비", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr, instance, this));
  if (!window_) return win32Error("create the tray window");
  // The program runs elevated and Explorer does not: without this, the
  // system drops Explorer's announcement of a new taskbar.
  if (taskbarCreated_ != 0) ::ChangeWindowMessageFilterEx(window_.get(), taskbarCreated_, MSGFLT_ALLOW, nullptr);
  return Error::none();
}

Error TrayIcon::show(const std::string& tooltip, std::vector<TrayMenuItem> items, std::function<void()> closeRoutine,
                     std::function<void()> noTaskbar) {
  if (!window_) return Error::of("the tray window does not exist");
  items_ = std::move(items);
  closeRoutine_ = std::move(closeRoutine);
  noTaskbar_ = std::move(noTaskbar);
  // The small-icon size, picked from the resource's six images.
  ownIcon_.reset(static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kTrayIconResource),
                                                 IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
                                                 ::GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR)));
  icon_ = ownIcon_ ? ownIcon_.get() : ::LoadIconW(nullptr, IDI_APPLICATION);

  std::lock_guard<std::recursive_mutex> lock(mutex_);
  tooltip_ = widen(tooltip);
  wanted_ = true;
  if (addIcon()) return Error::none();
  // No taskbar yet: the message loop goes on, and the timer asks again.
  waitStart_ = std::chrono::steady_clock::now();
  if (!::SetTimer(window_.get(), kTaskbarRetryTimer, static_cast<UINT>(wait_.retryInterval.count()), nullptr)) {
    return win32Error("set the timer that waits for the taskbar");
  }
  return Error::none();
}

void TrayIcon::retryIcon() {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!wanted_ || visible_ || addIcon()) {
      ::KillTimer(window_.get(), kTaskbarRetryTimer);
      return;
    }
    if (std::chrono::steady_clock::now() - waitStart_ < wait_.wait) return;
    // From now on only a taskbar that announces itself brings the icon.
    ::KillTimer(window_.get(), kTaskbarRetryTimer);
  }
  if (noTaskbar_) noTaskbar_();
}

void TrayIcon::remove() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  wanted_ = false;
  if (!visible_) return;
  NOTIFYICONDATAW data = iconData();
  notify_(NIM_DELETE, &data);
  visible_ = false;
}

void TrayIcon::showBalloon(const std::string& title, const std::string& message, bool silent) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!visible_) {
    pending_.push_back(Balloon{widen(title), widen(message), silent});
    if (pending_.size() > kWaitingBalloons) pending_.pop_front();
    return;
  }
  sendBalloon(widen(title), widen(message), silent);
}

bool TrayIcon::shown() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return visible_;
}

NOTIFYICONDATAW TrayIcon::iconData() const {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window_.get();
  data.uID = kTrayIconId;
  return data;
}

bool TrayIcon::addIcon() {
  NOTIFYICONDATAW data = iconData();
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
  data.uCallbackMessage = kTrayCallbackMessage;
  data.hIcon = icon_;
  copyField(data.szTip, tooltip_);
  // TaskbarCreated also comes while Explorer keeps running, when a display's
  // DPI changes: the icon is still there, NIM_ADD refuses a second one, and
  // the icon is brought up to date instead.
  visible_ = notify_(NIM_ADD, &data) || notify_(NIM_MODIFY, &data);
  if (!visible_) return false;
  // The version belongs to the icon, and an icon that Explorer made anew has
  // none. With version 4 the shell shows the tooltip only for calls that
  // carry NIF_SHOWTIP, and the callback's low word of lParam stays the mouse
  // message.
  data.uVersion = NOTIFYICON_VERSION_4;
  notify_(NIM_SETVERSION, &data);
  // Taken out first: a shell call lets the window's messages in, and a
  // TaskbarCreated among them comes back here, which must not send them
  // twice.
  std::deque<Balloon> waiting;
  waiting.swap(pending_);
  for (const Balloon& b : waiting) sendBalloon(b.title, b.message, b.silent);
  return visible_;
}

void TrayIcon::sendBalloon(const std::wstring& title, const std::wstring& message, bool silent) {
  NOTIFYICONDATAW data = iconData();
  data.uFlags = NIF_INFO | NIF_ICON | NIF_SHOWTIP;
  data.hIcon = icon_;
  copyField(data.szInfoTitle, title);
  copyField(data.szInfo, message);
  // NIIF_USER shows the tray's own icon in the balloon.
  data.dwInfoFlags = NIIF_USER | (silent ? NIIF_NOSOUND : 0);
  notify_(NIM_MODIFY, &data);
}

LRESULT CALLBACK TrayIcon::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<TrayIcon*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<TrayIcon*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self && self->window_.get() == hwnd) return self->handle(message, wParam, lParam);
  return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT TrayIcon::handle(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kTrayCallbackMessage) {
    // Version 4: the event in the low word of lParam, and for the keyboard's
    // (Enter or Space on the icon, the menu key or Shift+F10) the icon's
    // place in wParam.
    switch (LOWORD(lParam)) {
      case WM_LBUTTONUP:
      case WM_RBUTTONUP: {
        POINT at{};
        ::GetCursorPos(&at);
        showMenu(at);
        break;
      }
      case NIN_KEYSELECT:
      case WM_CONTEXTMENU:
        showMenu(POINT{GET_X_LPARAM(wParam), GET_Y_LPARAM(wParam)});
        break;
    }
    return 0;
  }
  switch (message) {
    case WM_TIMER:
      if (wParam != kTaskbarRetryTimer) break;
      retryIcon();
      return 0;
    case WM_CLOSE:
      // taskkill without /F, setup and uninstall ask this way: the program
      // ends, rather than living on without its window and icon.
      if (!closeRoutine_) break;
      closeRoutine_();
      return 0;
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ENDSESSION:
      // Once this returns the system may end the process at any moment, so
      // the event library and the icon go first. FALSE: the end was
      // cancelled, and the program goes on.
      if (wParam && closeRoutine_) closeRoutine_();
      return 0;
  }
  if (message == taskbarCreated_ && taskbarCreated_ != 0) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (wanted_) addIcon();
    return 0;
  }
  return ::DefWindowProcW(window_.get(), message, wParam, lParam);
}

void TrayIcon::showMenu(POINT at) {
  // With version 4 the shell follows a right-button release with
  // WM_CONTEXTMENU at once: it comes while the release's menu is open, and
  // opens none of its own.
  if (menuOpen_) return;
  // The handlers by command id (its place here, plus one), for this opening.
  std::vector<std::function<void()>> handlers;
  unique_hmenu menu = buildMenu(items_, handlers);
  if (!menu) return;
  // Without the foreground the menu would not close when the user clicks
  // elsewhere; the empty message afterwards lets it close at once.
  ::SetForegroundWindow(window_.get());
  menuOpen_ = true;
  const UINT chosen = static_cast<UINT>(::TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON,
                                                         at.x, at.y, 0, window_.get(), nullptr));
  menuOpen_ = false;
  ::PostMessageW(window_.get(), WM_NULL, 0, 0);
  menu.reset();
  if (chosen >= 1 && chosen <= handlers.size() && handlers[chosen - 1]) handlers[chosen - 1]();
}

unique_hmenu TrayIcon::buildMenu(const std::vector<TrayMenuItem>& items, std::vector<std::function<void()>>& handlers) {
  unique_hmenu menu(::CreatePopupMenu());
  if (!menu) return menu;
  for (const TrayMenuItem& item : items) {
    if (item.separator) {
      ::AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
      continue;
    }
    const std::wstring label = widen(item.label);
    const UINT state = item.enabled ? MF_ENABLED : MF_GRAYED;
    const std::vector<TrayMenuItem> children = item.listChildren ? item.listChildren() : item.children;
    if (item.listChildren || !children.empty()) {
      unique_hmenu submenu = buildMenu(children, handlers);
      if (!submenu) continue;
      // The menu owns its submenu once it is appended, and destroys it
      // with itself.
      if (::AppendMenuW(menu.get(), MF_POPUP | state, reinterpret_cast<UINT_PTR>(submenu.get()), label.c_str())) {
        (void)submenu.release();
      }
      continue;
    }
    handlers.push_back(item.handler);
    ::AppendMenuW(menu.get(), MF_STRING | state, handlers.size(), label.c_str());
  }
  return menu;
}
