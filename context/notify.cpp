/*
 * Turns a notification into a toast document and hands it to the notifier. When the toast service
 * does not take it, the same title and text go to the tray icon's balloon.
 */
#include "context/notify.h"

#include <string_view>

#include "base/file_url.h"
#include "base/xml_text.h"
#include "context/app_context.h"

std::string fileUri(const std::string& path) { return fileUrl(path, NonAsciiBytes::encode); }

std::string toastXml(const Notification& n) {
  std::string xml =
      "<toast activationType=\"protocol\" launch=\"\" duration=\"short\"><visual>"
      "<binding template=\"ToastGeneric\">";
  // The icon's path becomes a file URI and is then escaped as XML text; the title and message are
  // escaped too.
  xml += "<image placement=\"appLogoOverride\" src=\"" + xmlText(fileUri(n.imagePath)) + "\"/>";
  xml += "<text>" + xmlText(n.title) + "</text>";
  xml += "<text>" + xmlText(n.message) + "</text>";
  xml += "</binding></visual>";
  xml +=
      n.silent ? "<audio silent=\"true\"/>" : "<audio src=\"ms-winsoundevent:Notification.Default\" loop=\"false\"/>";
  xml += "</toast>";
  return xml;
}

void toastMessage(AppContext& ctx, const std::string& title, const std::string& message) {
  const zobrinConfig settings = ctx.settingsCopy();
  // With toasts off in the settings, neither a toast nor a balloon is shown.
  if (!settings.UseWinNoti) return;
  const Notification n{kAppIdentity, title, message, ctx.iconPath, settings.MuteWinNoti};
  // A toast that returns an error falls back to the balloon.
  if (ctx.notifier.showToast(n, toastXml(n))) ctx.notifier.showBalloon(n);
}
