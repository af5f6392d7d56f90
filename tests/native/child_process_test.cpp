// The event library's filter of browsers' child processes, over command
// lines as Chromium's and Firefox's browsers write them.
#include "ProcessEventDLL/child_process.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(BrowserChildProcess, ChromiumsTypeAndFirefoxsContentprocArgumentsMarkAChild) {
  const std::wstring chrome = L"\"C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe\"";
  const std::wstring firefox = L"\"C:\\Program Files\\Mozilla Firefox\\firefox.exe\"";
  const struct {
    std::wstring commandLine;
    bool child;
  } cases[] = {
      {chrome, false},
      {chrome + L" --type=renderer --field-trial-handle=1712,i,5 --lang=ko /prefetch:1", true},
      {chrome + L" --type=crashpad-handler \"--user-data-dir=C:\\Users\\홍길동\\AppData\"", true},
      {L"\"C:\\Program Files\\Naver\\Naver Whale\\Application\\whale.exe\"\t--type=renderer", true},
      {chrome + L" --profile-directory=Default --restore-last-session", false},
      {chrome + L" \"https://www.hometax.go.kr/?q=--type=renderer\"", false},
      // Firefox's children: content (tab) and the others, and an older form
      // with the kind first.
      {firefox + L" -contentproc --channel=\"1234.0.1\\1587\" -childID 1 -isForBrowser -prefsHandle 2244 "
                 L"-prefMapHandle 2240 -prefsLen 31 -parentBuildID 20240101 1234 \"\\\\.\\pipe\\gecko-crash-server-pipe.1234\" tab",
       true},
      {firefox + L" -contentproc --channel=\"1234.6.2\" -parentBuildID 20240101 1234 \"\\\\.\\pipe\\gecko\" gpu", true},
      {firefox + L" -contentproc\t--channel=1 socket", true},
      {firefox + L" -contentproc", true},
      // Firefox itself, with the arguments a user or a link gives it.
      {firefox, false},
      {firefox + L" -osint -url https://www.wetax.go.kr/", false},
      {firefox + L" -P \"기본 프로필\" -new-window", false},
      // The word inside another argument, or a longer one that starts with it.
      {firefox + L" https://example.kr/?a=-contentproc", false},
      {firefox + L" -contentprocess", false},
      {L"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isBrowserChildProcess(c.commandLine), c.child) << c.commandLine;
  }
}

}  // namespace
