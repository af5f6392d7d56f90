#include "app/notifier_win.h"

#include "app/toast_win.h"
#include "app/tray_win.h"
#include "win/win_text_win.h"

Error WinNotifier::showToast(const Notification& n, const std::string& toastXml) {
  const std::wstring appId = widen(n.appId);
  // The shell shows an unpackaged program's toasts once it knows the
  // identity; once per run keeps the name and icon current.
  std::call_once(identityKnown_, [&] { (void)registerToastIdentity(appId, appId, widen(n.imagePath)); });
  return showWinRtToast(appId, widen(toastXml));
}

void WinNotifier::showBalloon(const Notification& n) { tray_.showBalloon(n.title, n.message, n.silent); }
