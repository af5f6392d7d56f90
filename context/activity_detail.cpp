/*
 * Turns an event's detail into the cause it belongs to and the sentence the page and the log show
 * for it. causeOf picks the cause for each alternative of ActivityDetail, and detailText visits
 * the detail again to word it, mostly as that cause, a colon and the particulars. activityEventOf
 * stores causeOf's answer as the event's Cause, and activityText and activityLogLine ask
 * detailFollowsReading whether detailText replaces the cause-and-sites reading or is appended to
 * it.
 */
#include "context/activity_detail.h"

#include "context/activity.h"
#include "context/app_context.h"

namespace {

// Lets std::visit take one lambda per alternative; an alternative added to ActivityDetail with no
// lambda here leaves the visit without a match, and it does not compile.
template <class... Ts>
struct overloaded : Ts... {
  using Ts::operator()...;
};

// A part is preceded by ", " only once the text is non-empty, so {"a", "b"} gives "a, b", {} gives
// "" and {"", "b"} gives "b".
std::string joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
  return text;
}

// The common shape of a detail's text: withCause("x", "y") gives "x: y".
std::string withCause(const char* cause, const std::string& rest) { return std::string(cause) + ": " + rest; }

}  // namespace

// The empty detail gives "", so an event built by activityEventOf from it has an empty Cause.
const char* causeOf(const ActivityDetail& detail) {
  using namespace activity;
  // OpenFolder, BootRunWithheld and LogonTaskRemoved all share the one folder cause.
  return std::visit(overloaded{
                        [](const std::monostate&) { return ""; },
                        [](const ConsolePort&) { return cause::startUp; },
                        [](const InstanceNameTaken&) { return cause::instanceNameTaken; },
                        [](const CatalogueKeptAside&) { return cause::catalogueKeptAside; },
                        [](const OpenFolder&) { return cause::openFolder; },
                        [](const BootRunWithheld&) { return cause::openFolder; },
                        [](const LogonTaskRemoved&) { return cause::openFolder; },
                        [](const FileRenewed&) { return cause::fileRenewed; },
                        [](const FileNotRenewed&) { return cause::fileNotRenewed; },
                        [](const EventLibraryFailed&) { return cause::eventLibraryFailed; },
                        [](const EventLibraryNotLoaded&) { return cause::eventLibraryNotLoaded; },
                        [](const TaskbarMissing&) { return cause::trayIconMissing; },
                        [](const PageNotOpened&) { return cause::pageNotOpened; },
                        [](const InventoryFailed&) { return cause::inventoryFailed; },
                        [](const SitesImported&) { return cause::sitesImported; },
                        [](const SettingsChanged&) { return cause::settingsChanged; },
                        [](const CatalogueNotSaved&) { return cause::catalogueNotSaved; },
                        [](const SiteOpened&) { return cause::siteOpened; },
                    },
                    detail);
}

std::string detailText(const ActivityDetail& detail) {
  using namespace activity;
  // Looked up once and captured by the lambdas below, so each detail's prefix is the same cause
  // that activityEventOf records.
  const char* cause = causeOf(detail);
  return std::visit(
      overloaded{
          [](const std::monostate&) { return std::string(); },
          [&](const ConsolePort& d) { return withCause(cause, "관리 페이지 포트 " + std::to_string(d.port)); },
          [&](const InstanceNameTaken& d) {
            std::string text = withCause(cause, "관리자 권한이 없는 다른 프로그램이 " + d.name +
                                                    "을(를) 먼저 만들어 두었습니다. 실행 중인 하로비가 아니므로 "
                                                    "무시하고 실행합니다.");
            // When the second instance mark is also held, a further sentence is appended to the
            // first.
            if (d.guardTaken) {
              text +=
                  " 두 번째 실행 표시도 다른 프로그램이 가지고 있어, 하로비가 두 번 실행되는 것을 막지 못할 수 "
                  "있습니다.";
            }
            return text;
          },
          [&](const CatalogueKeptAside& d) {
            return withCause(cause,
                             d.file + "을(를) 온전히 읽을 수 없어, 처음 저장하기 전에 다른 이름으로 보관합니다.");
          },
          [&](const OpenFolder& d) {
            // The names go in parentheses after the fixed text, so names {"a", "b"} end it with "
            // (a, b)".
            return withCause(cause, std::string(kOpenFolderText) + " (" + joined(d.names) + ")");
          },
          [&](const BootRunWithheld&) { return withCause(cause, kOpenFolderBootRunText); },
          [&](const LogonTaskRemoved& d) {
            // With an error, the failure wording carries it in parentheses; without one, the
            // removal is reported as done.
            return withCause(
                cause, d.error ? "이 폴더의 하로비를 실행하는 윈도 시작 작업을 지우지 못했습니다(" + *d.error + ")"
                               : std::string("이 폴더의 하로비를 실행하는 윈도 시작 작업을 지웠습니다."));
          },
          [&](const FileRenewed& d) { return withCause(cause, d.name + "을(를) 이 버전의 파일로 바꿨습니다."); },
          [&](const FileNotRenewed& d) {
            // keptInUse only chooses the wording of the failure; the reason is appended in
            // parentheses in both cases.
            return withCause(cause,
                             d.name + "을(를) 이 버전의 파일로 " +
                                 (d.keptInUse ? "바꾸지 못해, 지금 있는 파일을 그대로 씁니다(" : "바꾸지 못했습니다(") +
                                 d.reason + ")");
          },
          [&](const EventLibraryFailed& d) { return withCause(cause, d.reason); },
          [&](const EventLibraryNotLoaded& d) {
            return withCause(
                cause, d.file + "을(를) 불러오지 않았습니다(" + d.reason + "). 브라우저는 창 목록으로만 감시합니다.");
          },
          [&](const TaskbarMissing&) {
            return withCause(cause,
                             "작업 표시줄이 5분 동안 나타나지 않아 아이콘 없이 실행합니다. 관리 페이지는 계속 열 수 "
                             "있습니다.");
          },
          // Worded as the program's report of the failure, which says it too.
          [](const PageNotOpened& d) { return "페이지를 열지 못함: " + d.address + ": " + d.error; },
          [&](const InventoryFailed& d) { return std::string(cause) + " (" + d.during + "): " + d.error; },
          [&](const SitesImported& d) {
            // Added, skipped and rejected counts always appear; refused and overLimit only when
            // above zero, so added 3, skipped 1, rejected 0, refused 0, overLimit 2 lists four
            // counts and leaves refused out.
            return withCause(cause, std::to_string(d.added) + "개 추가, 이미 있음 " + std::to_string(d.skipped) +
                                        ", 읽을 수 없음 " + std::to_string(d.rejected) +
                                        (d.refused > 0 ? ", 받지 않음 " + std::to_string(d.refused) : "") +
                                        (d.overLimit > 0 ? ", 가져오지 않음 " + std::to_string(d.overLimit) : ""));
          },
          [&](const SettingsChanged& d) {
            std::vector<std::string> parts;
            // Each change reads as its name, a blank and its value, and the changes are joined by
            // ", ".
            for (const SettingChange& c : d.changes) parts.push_back(c.name + " " + c.value);
            return withCause(cause, joined(parts));
          },
          [&](const CatalogueNotSaved& d) { return withCause(cause, d.error); },
          // Follows the start's reading, which names the site.
          [](const SiteOpened& d) {
            std::string text;
            // A wait of zero seconds adds no note; then either the failed address with its error
            // or the opened address follows.
            if (d.waitSeconds > 0) text = std::to_string(d.waitSeconds) + "초 동안 준비되지 않은 플러그인이 있음, ";
            return text + (d.error ? "주소를 열지 못함: " + d.address + ": " + *d.error : "주소를 엶: " + d.address);
          },
      },
      detail);
}

// Only SiteOpened is true here: its text is appended after the cause and sites with ", ", while
// every other detail's text stands in their place.
bool detailFollowsReading(const ActivityDetail& detail) { return std::holds_alternative<activity::SiteOpened>(detail); }
