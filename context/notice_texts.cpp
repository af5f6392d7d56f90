/*
 * Builds the notification texts for the plug-ins' stop and start, a site's opening, a detection
 * and an absence. The counts from a PlugInTally are put into fixed sentences by withCounts,
 * shortfallLine adds a line when anything failed or was not installed, and withSites puts the
 * sites' label above it all. Every function here only builds strings: none of them reads or keeps
 * state.
 */
#include "context/notice_texts.h"

#include <initializer_list>
#include <string_view>

namespace {

// The text with each %d replaced, in turn, by the next count in decimal.
std::string withCounts(std::string_view text, std::initializer_list<int> counts) {
  // Each %d takes the next count, but only while counts remain: "%d and %d" with {3} gives "3 and
  // %d". A lone % at the end is copied as it is, since substr then yields one character.
  std::string out;
  auto count = counts.begin();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.substr(i, 2) == "%d" && count != counts.end()) {
      out += std::to_string(*count++);
      // Skips the d of the %d just replaced.
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Trims only spaces and tabs; the result views the argument's characters, so callers copy it to a
// string at once.
std::string_view withoutEndBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The sites' line, first in the message, above the counts.
std::string withSites(const std::vector<std::string>& sites, const std::string& message) {
  const std::string label = sitesLabel(sites);
  // No sites, or one site that is only blanks, gives an empty label, and the message then stands
  // without a first line.
  return label.empty() ? message : label + "\n" + message;
}

// The line under the counts when not everything went as it should.
std::string shortfallLine(const PlugInTally& tally) {
  std::string line;
  if (tally.failed) line = "실패 " + std::to_string(tally.failed) + "개";
  if (tally.notInstalled)
    line += (line.empty() ? "" : " · ") + std::string("설치되지 않음 ") + std::to_string(tally.notInstalled) + "개";
  // With failed 2 and notInstalled 1 this gives "\n실패 2개 · 설치되지 않음 1개 — 자세한 것은 최근 활동". With both
  // at zero it stays empty, so nothing is appended.
  return line.empty() ? line : "\n" + line + " — 자세한 것은 최근 활동";
}

}  // namespace

std::string sitesLabel(const std::vector<std::string>& sites) {
  if (sites.empty()) return {};
  // The single site shown by name; any larger number shows only the count.
  if (sites.size() == 1) return std::string(withoutEndBlanks(sites[0]));
  return "사이트 " + std::to_string(sites.size()) + "곳";
}

NoticeText stopNotice(const std::vector<std::string>& sites, const PlugInTally& tally) {
  NoticeText notice{notice::plugInsStopped, {}};
  if (!tally.any()) {
    notice.message = "정지할 플러그인이 없습니다.";
  } else if (tally.removed == 0) {
    notice.message = withCounts(
        "%d 개의 프로그램과 %d 개의 서비스가 정지되었습니다. 일부 서비스나 프로세스는 정지되지 못할 수 있습니다.",
        {tally.programs, tally.services});
  } else {
    notice.message = withCounts(
        "%d 개의 프로그램과 %d 개의 서비스가 정지되었으며 %d 개의 정지불가 서비스를 제거하였습니다. 일부 서비스나 "
        "프로세스는 정지되지 못할 수 있습니다.",
        {tally.programs, tally.services, tally.removed});
  }
  // Appending the shortfall also in the no-plug-ins case adds nothing, since any() false means
  // failed and notInstalled are zero.
  notice.message = withSites(sites, notice.message + shortfallLine(tally));
  return notice;
}

NoticeText startNotice(const std::vector<std::string>& sites, const PlugInTally& tally) {
  return {notice::plugInsStarted,
          withSites(sites, tally.any() ? withCounts("%d 개의 프로그램과 %d 개의 서비스를 실행하였습니다.",
                                                    {tally.programs, tally.services}) +
                                             shortfallLine(tally)
                                       : "실행할 플러그인이 없습니다.")};
}

NoticeText siteOpenedNotice(const SiteOpeningOutcome& outcome) {
  std::string message = outcome.tally.any() ? withCounts("%d 개의 프로그램과 %d 개의 서비스를 실행하였습니다.",
                                                         {outcome.tally.programs, outcome.tally.services}) +
                                                  shortfallLine(outcome.tally)
                                            : "실행할 플러그인이 없습니다.";
  // A zero wait adds no line.
  if (outcome.waitSeconds > 0) {
    message += "\n" + std::to_string(outcome.waitSeconds) + "초 동안 준비되지 않은 플러그인이 있어 그대로 엽니다.";
  }
  if (!outcome.opened) message += "\n사이트 주소를 열지 못했습니다 — 자세한 것은 최근 활동";
  // The one site's name heads the message, trimmed as sitesLabel does.
  return {notice::siteOpenedTitle, withSites({outcome.site}, message)};
}

std::string siteSeenMessage(const std::vector<std::string>& sites) {
  std::string names;
  // Joined with ", ", each name trimmed of blanks at its ends.
  for (const std::string& site : sites) names += (names.empty() ? "" : ", ") + std::string(withoutEndBlanks(site));
  return std::string(notice::siteSeenText) + "\n감지한 사이트: " + names;
}

std::string absenceMessage(std::uint32_t minutes) {
  return "사이트가 " + std::to_string(minutes) + "분 동안 보이지 않아 해당 사이트의 플러그인을 중지시킵니다.";
}
