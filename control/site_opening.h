#pragma once

// Opening a site with its plug-ins ready: the plug-ins start first, as the
// page's start of chosen sites starts them, and the address opens in the
// user's default browser once they run, so that the site's first page
// finds their local servers.

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "context/notice_texts.h"
#include "control/plug_in_control.h"

struct AppContext;

// How long the opening waits for what it started, and how often it looks;
// the clock and the pause are the tests' to replace.
struct OpeningWait {
  std::chrono::milliseconds within{15000};
  std::chrono::milliseconds every{250};
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
  std::function<void(std::chrono::milliseconds)> pause = [](std::chrono::milliseconds d) {
    std::this_thread::sleep_for(d);
  };
};

struct SiteOpening {
  // Why nothing was started or opened; empty when the site was opened (or
  // the shell asked to open it).
  std::string refusal;
  std::string site;
  std::string url;
  PlugInResult start;
  // What was started and did not run yet when the wait ran out.
  std::vector<std::string> notReady;
  bool waitedOut = false;
  bool opened = false;  // the shell took the address
  NoticeText notice;
};

// Opens the catalogue's site of that name (as stored): starts the plug-ins
// of its entries, notes the site as the page's start does, waits until each
// service it started reports running and a process of each program it
// started exists (at most `wait.within`), then hands the site's address to
// the desktop shell. A failed start, or a wait that runs out, still opens
// the site; the notice and the activity say so. A name that no entry has,
// or a site without a usable address, is refused with the reason and
// starts nothing. Takes the catalogue lock for the start only.
SiteOpening openSite(AppContext& ctx, const std::string& site, const OpeningWait& wait = {});
