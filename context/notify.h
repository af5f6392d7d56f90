#pragma once

// Notifications: what the program tells the user outside the page. A
// notification goes to the toast service under the program's identity;
// where that service is missing, the tray icon's balloon carries it.

#include <string>

#include "base/error.h"

struct AppContext;

constexpr const char* kAppIdentity = "하로비";

struct Notification {
  std::string appId;
  std::string title;
  std::string message;
  std::string imagePath;  // shown as the application's logo
  bool silent = false;
};

class Notifier {
 public:
  virtual ~Notifier() = default;
  // Hands the toast document to the toast service; an error when the
  // service is missing or refuses it.
  virtual Error showToast(const Notification& n, const std::string& toastXml) = 0;
  // The tray icon's balloon, with the same title and text.
  virtual void showBalloon(const Notification& n) = 0;
};

// A file's path as the file URI that the toast document refers to it by:
// Hangul percent-encoded too (see base/file_url.h).
std::string fileUri(const std::string& path);

// The toast document: the generic template with the logo, title and message
// as plain text, short, protocol activation without a launch argument, and
// the default sound or none.
std::string toastXml(const Notification& n);

// Shows a notification when the settings allow it, reading them anew under
// the settings lock at every call; failures are not reported.
void toastMessage(AppContext& ctx, const std::string& title, const std::string& message);
