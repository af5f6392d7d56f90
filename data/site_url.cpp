#include "data/site_url.h"

#include "base/ascii.h"
#include "base/utf8.h"
#include "data/site_match.h"

namespace {

bool isAsciiBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// A character that shows as nothing, as a blank, or as something else than
// it is: controls (C0, DEL, C1), Unicode's spaces, bidirectional controls
// and zero-width characters.
bool isHiddenOrBlank(char32_t c) {
  if (c <= 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  if (c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200F) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
      c == 0x205F || c == 0x3000) {
    return true;
  }
  if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2069) || c == 0xFEFF) return true;
  return false;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equalsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

// A host name's character: ASCII letters, digits, '-', '.', '_', and any
// character beyond ASCII (a Korean domain name), which browsers encode
// themselves. Everything else ('\\', '%', '<', ...) can make a browser read
// another host than the one shown.
bool isHostCharacter(unsigned char c) {
  return c >= 0x80 || isAsciiAlnum(static_cast<char>(c)) || c == '-' || c == '.' || c == '_';
}

bool isIpv6Character(char c) { return isHexDigit(c) || c == ':' || c == '.'; }

std::optional<std::string> portProblem(std::string_view port) {
  const std::string text = "주소의 포트 번호가 올바르지 않습니다.";
  if (port.empty() || port.size() > 5) return text;
  unsigned value = 0;
  for (const char c : port) {
    if (!isAsciiDigit(c)) return text;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value == 0 || value > 65535) return text;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> siteUrlProblem(std::string_view url) {
  if (url.empty()) return std::nullopt;
  if (url.size() > kLongestSiteUrl) {
    return "주소가 너무 깁니다. " + std::to_string(kLongestSiteUrl) + "바이트까지 넣을 수 있습니다.";
  }
  for (std::size_t pos = 0; pos < url.size();) {
    const utf8::Step step = utf8::decode(url, pos);
    if (!step.valid) return std::string("주소에 읽을 수 없는 글자가 있습니다.");
    if (isHiddenOrBlank(step.codePoint)) {
      return std::string("주소에 빈칸이나 제어 문자, 보이지 않는 문자를 넣을 수 없습니다.");
    }
    pos += step.width;
  }
  std::string_view rest;
  if (startsWithIgnoringCase(url, "https://")) {
    rest = url.substr(8);
  } else if (startsWithIgnoringCase(url, "http://")) {
    rest = url.substr(7);
  } else {
    return std::string("주소는 http:// 또는 https://로 시작해야 합니다.");
  }
  // A backslash, which a browser reads as a slash, stays in the host and is
  // refused there: the host is the one the address shows.
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.find('@') != std::string_view::npos) {
    return std::string("주소의 사이트 이름 앞에 사용자 이름이나 비밀번호(@)를 넣을 수 없습니다.");
  }
  std::string_view host = authority;
  std::string_view port;
  bool hasPort = false;
  if (!host.empty() && host.front() == '[') {
    const std::size_t close = host.find(']');
    if (close == std::string_view::npos || close == 1) {
      return std::string("주소의 사이트 이름(IPv6 주소)이 올바르지 않습니다.");
    }
    for (const char c : host.substr(1, close - 1)) {
      if (!isIpv6Character(c)) return std::string("주소의 사이트 이름(IPv6 주소)이 올바르지 않습니다.");
    }
    const std::string_view after = host.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::string("주소의 사이트 이름(IPv6 주소)이 올바르지 않습니다.");
      hasPort = true;
      port = after.substr(1);
    }
    host = host.substr(0, close + 1);
  } else if (const std::size_t colon = host.find(':'); colon != std::string_view::npos) {
    hasPort = true;
    port = host.substr(colon + 1);
    host = host.substr(0, colon);
  }
  if (host.empty()) return std::string("주소에 사이트 이름(호스트)이 없습니다.");
  if (host.front() != '[') {
    for (const char c : host) {
      if (!isHostCharacter(static_cast<unsigned char>(c))) {
        return std::string("주소의 사이트 이름(호스트)에 쓸 수 없는 글자가 있습니다.");
      }
    }
    if (host.find_first_not_of('.') == std::string_view::npos) {
      return std::string("주소에 사이트 이름(호스트)이 없습니다.");
    }
  }
  if (hasPort) {
    if (std::optional<std::string> problem = portProblem(port)) return problem;
  }
  return std::nullopt;
}

std::string_view trimmedSiteUrl(std::string_view url) {
  while (!url.empty() && isAsciiBlank(url.front())) url.remove_prefix(1);
  while (!url.empty() && isAsciiBlank(url.back())) url.remove_suffix(1);
  return url;
}

std::vector<DefaultSiteUrl> defaultSiteUrls(std::span<const oneTarget> defaults) {
  std::vector<DefaultSiteUrl> urls;
  for (const oneTarget& entry : defaults) {
    if (!entry.SiteUrl.empty()) urls.push_back({std::string(trimmedSiteName(entry.SiteName)), entry.SiteUrl});
  }
  return urls;
}

std::string offeredSiteUrl(const oneTarget& entry, std::span<const DefaultSiteUrl> defaults) {
  if (!entry.SiteUrl.empty()) return {};
  const std::string_view name = trimmedSiteName(entry.SiteName);
  if (name.empty()) return {};
  for (const DefaultSiteUrl& d : defaults) {
    if (d.name == name) return d.url;
  }
  return {};
}
