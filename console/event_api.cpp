#include "console/event_api.h"

#include "context/app_context.h"
#include "watch/watched_browsers.h"

std::uint32_t parseReportedNumber(std::string_view text) {
  if (text.empty()) return 0;
  // Judged by its value, not its length: leading zeros are allowed however
  // many, and the value is checked at each digit so that it cannot wrap.
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > 0xFFFFFFFFull) return 0;
  }
  return static_cast<std::uint32_t>(value);
}

// The replies never wait for the browser list: the work runs on its own task.
HttpReply newProcess(const HttpRequest& request, AppContext& ctx) {
  HttpReply reply;
  ctx.watchStatus.libraryReports.fetch_add(1, std::memory_order_relaxed);
  const std::uint32_t processId = parseReportedNumber(request.param("p"));
  const std::uint32_t windowHandle = parseReportedNumber(request.param("wh"));
  ctx.startTask([&ctx, processId, windowHandle] { addNewBrowser(ctx, processId, windowHandle); });
  return reply;
}

HttpReply delProcess(const HttpRequest& request, AppContext& ctx) {
  HttpReply reply;
  ctx.watchStatus.libraryReports.fetch_add(1, std::memory_order_relaxed);
  const std::uint32_t processId = parseReportedNumber(request.param("p"));
  ctx.startTask([&ctx, processId] { delBrowser(ctx, processId); });
  return reply;
}
