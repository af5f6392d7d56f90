#include "context/notify.h"

#include <string_view>

#include "base/file_url.h"
#include "base/utf8.h"
#include "context/app_context.h"

namespace {

// Text for the toast XML: markup characters as entities, and what XML 1.0
// cannot hold (control characters, broken UTF-8) left out or replaced, so
// that the document always loads.
std::string xmlText(const std::string& text) {
  std::string out;
  for (char c : utf8::sanitize(text)) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') break;
        out += c;
    }
  }
  return out;
}

}  // namespace

std::string fileUri(const std::string& path) { return fileUrl(path, NonAsciiBytes::encode); }

std::string toastXml(const Notification& n) {
  std::string xml =
      "<toast activationType=\"protocol\" launch=\"\" duration=\"short\"><visual>"
      "<binding template=\"ToastGeneric\">";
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
  if (!settings.UseWinNoti) return;
  const Notification n{kAppIdentity, title, message, ctx.iconPath, settings.MuteWinNoti};
  if (ctx.notifier.showToast(n, toastXml(n))) ctx.notifier.showBalloon(n);
}
