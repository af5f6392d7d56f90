#pragma once

// The address that the program opens in the user's browser,
// /open?code=CODE, with a code of the context's opening codes.

#include <string_view>

#include "console/http_message.h"

struct AppContext;

// The line that every refused opening, and the page without a key, show.
inline constexpr std::string_view kReopenLine =
    "관리 페이지를 알림 영역 아이콘 메뉴의 '관리페이지 열기'로 다시 열어 주십시오.";

// With a code that is still open, takes it and answers a small page that
// leaves the key in the tab's session storage, which only the console's
// own origin reads, and moves on to "/" in place of itself, so that neither
// the code nor the key stays in the address bar. Any other code, or none,
// gets a page with the reopen line and no key. Neither answer is kept by a
// cache.
HttpReply openConsole(const HttpRequest& request, AppContext& ctx);
