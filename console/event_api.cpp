#include "console/event_api.h"

#include "context/app_context.h"
#include "watch/browser.h"

std::uint32_t parseReportedNumber(std::string_view text) {
  if (text.empty() || text.size() > 10) return 0;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value > 0xFFFFFFFFull ? 0 : static_cast<std::uint32_t>(value);
}

// The replies never wait for the browser list: the work runs on its own task.
HttpReply newProcess(const HttpRequest& request, AppContext& ctx) {
  HttpReply reply;
  const std::uint32_t processId = parseReportedNumber(request.param("p"));
  const std::uint32_t windowHandle = parseReportedNumber(request.param("wh"));
  ctx.startTask([&ctx, processId, windowHandle] { addNewBrowser(ctx, processId, windowHandle); });
  return reply;
}

HttpReply delProcess(const HttpRequest& request, AppContext& ctx) {
  HttpReply reply;
  const std::uint32_t processId = parseReportedNumber(request.param("p"));
  ctx.startTask([&ctx, processId] { delBrowser(ctx, processId); });
  return reply;
}
