#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/json_reader.h"

class FileSystem;

// How long a recorded site may be out of every watched window before its
// plug-ins are let go, when the settings file does not say; 0 lets them go
// only when the browser closes.
constexpr std::uint32_t kDefaultReleaseAfterMinutes = 10;
constexpr std::uint32_t kLongestReleaseAfterMinutes = 1440;  // a day

// The most favourites the tray lists.
constexpr std::size_t kMostFavoriteSites = 20;

// The settings: twelve switches, the release time and the favourite sites,
// in the order of their JSON form.
struct zobrinConfig {
  bool DetectWeb = false;
  bool BootOpenWeb = false;
  bool RunAllStop = false;
  bool RemoveNSSvc = false;
  bool BootRun = false;
  bool UseWinNoti = false;
  bool MuteWinNoti = false;
  // The probe flags: which browsers' windows the detection looks at.
  bool ProbeIE = true;
  bool ProbeChrome = true;
  bool ProbeFirefox = true;
  bool ProbeOldEdge = true;
  bool ProbeWhale = true;
  json::Bounded<kLongestReleaseAfterMinutes> ReleaseAfterMinutes{kDefaultReleaseAfterMinutes};
  // Site names as the catalogue stores them, each once, at most
  // kMostFavoriteSites; a name the catalogue no longer has is kept and
  // shown nowhere.
  std::vector<std::string> FavoriteSites;

  template <class Self, class Visitor>
  static void fields(Self& r, Visitor&& v) {
    v("DetectWeb", r.DetectWeb);
    v("BootOpenWeb", r.BootOpenWeb);
    v("RunAllStop", r.RunAllStop);
    v("RemoveNSSvc", r.RemoveNSSvc);
    v("BootRun", r.BootRun);
    v("UseWinNoti", r.UseWinNoti);
    v("MuteWinNoti", r.MuteWinNoti);
    v("ProbeIE", r.ProbeIE);
    v("ProbeChrome", r.ProbeChrome);
    v("ProbeFirefox", r.ProbeFirefox);
    v("ProbeOldEdge", r.ProbeOldEdge);
    v("ProbeWhale", r.ProbeWhale);
    v("ReleaseAfterMinutes", r.ReleaseAfterMinutes);
    v("FavoriteSites", r.FavoriteSites);
  }
  bool operator==(const zobrinConfig&) const = default;
};

constexpr const char* kConfigFileName = "config.json";

// Every switch off and the release time at its default: the record that a
// posted settings text starts from, so that a text without the time keeps
// the default.
zobrinConfig allOffConfig();

// The favourites as the settings keep them: each name once, at its first
// place, and the first kMostFavoriteSites of them.
std::vector<std::string> keptFavoriteSites(std::vector<std::string> names);

// Whether the text is an object with a FavoriteSites member (its key
// matched as the record's keys are), whatever its value.
bool namesFavoriteSites(std::string_view text);

// Lenient: whatever fits is taken onto the built-in defaults.
zobrinConfig decodeConfigLenient(std::string_view text);

// Strict, as a posted settings text is taken: from all off, and only when
// nothing in the text failed.
using StrictConfig = json::Strict<zobrinConfig>;
StrictConfig decodeConfigStrict(std::string_view text);

std::string encodeConfig(const zobrinConfig& config);

// The settings file as start-up reads it: defaults for whatever is missing,
// unreadable or invalid. Never fails.
zobrinConfig loadConfig(FileSystem& fs);
