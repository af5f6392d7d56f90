#include "console/static_web.h"

#include <algorithm>

#include "base/ascii.h"
#include "context/app_context.h"
#include "data/file_system.h"
#include "embedded/embed_all.h"

const std::map<std::string, std::string, std::less<>>& extensionMap() {
  static const std::map<std::string, std::string, std::less<>> map = {
      {".css", "text/css; charset=utf-8"},
      {".gif", "image/gif"},
      {".htm", "text/html; charset=utf-8"},
      {".html", "text/html; charset=utf-8"},
      {".jpeg", "image/jpeg"},
      {".jpg", "image/jpeg"},
      {".js", "text/javascript; charset=utf-8"},
      {".json", "application/json"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".pdf", "application/pdf"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".wasm", "application/wasm"},
      {".webp", "image/webp"},
      {".xml", "text/xml; charset=utf-8"},
  };
  return map;
}

std::string contentTypeFor(std::string_view extension) {
  const auto& map = extensionMap();
  const auto found = map.find(asciiLower(extension));
  return found == map.end() ? "application/octet-stream" : found->second;
}

namespace {

HttpReply staticAsset(std::string_view asset, std::string_view extension) {
  HttpReply reply;
  reply.setHeader("Content-Type", contentTypeFor(extension));
  reply.body.assign(asset);
  return reply;
}

// Names that Win32 opens as a device in any folder, whatever the letter case
// and the extension ("aux.html" is AUX): the part before the first dot,
// without its trailing blanks, decides. Windows also lists COM0, LPT0 and
// the superscript digits ¹ ² ³ among them.
bool namesDevice(std::string_view piece) {
  std::string_view stem = piece.substr(0, piece.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  const std::string name = asciiLower(stem);
  for (std::string_view device : {"con", "prn", "aux", "nul", "conin$", "conout$"}) {
    if (name == device) return true;
  }
  if (name.size() < 4 || (name.compare(0, 3, "com") != 0 && name.compare(0, 3, "lpt") != 0)) return false;
  const std::string_view number = std::string_view(name).substr(3);
  return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') || number == "\xC2\xB9" || number == "\xC2\xB2" ||
         number == "\xC2\xB3";
}

HttpReply notFound() {
  HttpReply reply;
  reply.status = 404;
  reply.body = "404 page not found\n";
  return reply;
}

}  // namespace

HttpReply indexPage(const HttpRequest&, AppContext&) { return staticAsset(embedded::indexPage(), ".html"); }
HttpReply jqueryPage(const HttpRequest&, AppContext&) { return staticAsset(embedded::jquery(), ".js"); }
HttpReply spectrePage(const HttpRequest&, AppContext&) { return staticAsset(embedded::spectre(), ".css"); }
HttpReply spectreExpPage(const HttpRequest&, AppContext&) { return staticAsset(embedded::spectreExp(), ".css"); }
HttpReply spectreIconsPage(const HttpRequest&, AppContext&) { return staticAsset(embedded::spectreIcons(), ".css"); }
HttpReply guidePage(const HttpRequest&, AppContext&) { return staticAsset(embedded::guide(), ".html"); }

HttpReply devWebFile(const HttpRequest& request, AppContext& ctx) {
  std::string path;
  if (!percentDecode(request.path, path, false) || path.empty() || path.front() != '/') return notFound();
  if (path.back() == '/') path += "index.html";

  // Only plain names below the folder: no step up, no drive, no stream, no
  // second kind of separator, no device, and no trailing dot or blank, which
  // Win32 drops so that another file than the named one opens.
  std::string relative = "www";
  std::size_t start = 1;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view piece = std::string_view(path).substr(start, end - start);
    if (piece.empty() || piece == "." || piece == ".." ||
        piece.find_first_of(std::string_view("\\:\0", 3)) != std::string_view::npos || piece.back() == '.' ||
        piece.back() == ' ' || namesDevice(piece)) {
      return notFound();
    }
    relative = ctx.fs.join(relative, std::string(piece));
    start = end + 1;
  }

  const std::optional<std::string> bytes = ctx.fs.readFile(relative);
  if (!bytes) return notFound();
  const std::size_t dot = relative.rfind('.');
  const std::size_t slash = relative.find_last_of("/\\");
  const std::string_view extension = dot == std::string::npos || (slash != std::string::npos && dot < slash)
                                         ? std::string_view()
                                         : std::string_view(relative).substr(dot);
  HttpReply reply;
  reply.setHeader("Content-Type", contentTypeFor(extension));
  reply.body = *bytes;
  return reply;
}
