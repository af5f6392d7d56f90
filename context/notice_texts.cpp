#include "context/notice_texts.h"

#include <initializer_list>
#include <string_view>

namespace {

// The text with each %d replaced, in turn, by the next count in decimal.
std::string withCounts(std::string_view text, std::initializer_list<int> counts) {
  std::string out;
  auto count = counts.begin();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.substr(i, 2) == "%d" && count != counts.end()) {
      out += std::to_string(*count++);
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::string stopMessage(int processesEnded, int servicesStopped, int servicesRemoved) {
  if (servicesRemoved == 0) {
    return withCounts(
        "%d 개의 프로그램과 %d 개의 서비스가 정지되었습니다. 일부 서비스나 프로세스는 정지되지 못할 수 있습니다.",
        {processesEnded, servicesStopped});
  }
  return withCounts(
      "%d 개의 프로그램과 %d 개의 서비스가 정지되었으며 %d 개의 정지불가 서비스를 제거하였습니다. 일부 서비스나 "
      "프로세스는 정지되지 못할 수 있습니다.",
      {processesEnded, servicesStopped, servicesRemoved});
}

std::string startMessage(int programsStarted, int servicesStarted) {
  return withCounts("%d 개의 프로그램과 %d 개의 서비스를 실행하였습니다.", {programsStarted, servicesStarted});
}

std::string absenceMessage(std::uint32_t minutes) {
  return "사이트가 " + std::to_string(minutes) + "분 동안 보이지 않아 해당 사이트의 플러그인을 중지시킵니다.";
}
