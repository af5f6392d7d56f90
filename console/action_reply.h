#pragma once

// What a stop, a start or a site's opening from the page did, for the page
// to show: its counts and its notice's title and text.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "context/notice_texts.h"

struct ActionReply {
  std::string Action;  // "stop", "start" or "open"
  std::vector<std::string> Sites;
  std::int64_t Done = 0;
  std::int64_t Failed = 0;
  std::int64_t NotInstalled = 0;
  std::string Title;
  std::string Message;

  template <class Self, class Visitor>
  static void fields(Self& r, Visitor&& v) {
    v("Action", r.Action);
    v("Sites", r.Sites);
    v("Done", r.Done);
    v("Failed", r.Failed);
    v("NotInstalled", r.NotInstalled);
    v("Title", r.Title);
    v("Message", r.Message);
  }
};

inline ActionReply actionReplyOf(std::string action, std::vector<std::string> sites, const PlugInTally& tally,
                                 NoticeText notice) {
  return {std::move(action),       std::move(sites),         tally.done(), tally.failed, tally.notInstalled,
          std::move(notice.title), std::move(notice.message)};
}
