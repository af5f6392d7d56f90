#pragma once

#include <mutex>

#include "context/notify.h"

class TrayIcon;

// Toasts through the toast service under the program's identity; balloons
// on the tray icon where that service is missing.
class WinNotifier final : public Notifier {
 public:
  explicit WinNotifier(TrayIcon& tray) : tray_(tray) {}
  Error showToast(const Notification& n, const std::string& toastXml) override;
  void showBalloon(const Notification& n) override;

 private:
  TrayIcon& tray_;
  std::once_flag identityKnown_;
};
