#pragma once

// Stand-ins for WMI and the uninstall entries: an inventory that the test
// sets, answered the way WMI answers the program's three queries.

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "control/installed_programs.h"
#include "control/wmi.h"
#include "data/records.h"

class FakeWmi final : public WmiClient {
 public:
  std::vector<Win32_Process> processes;
  std::vector<Win32_Service> services;
  // The logon session by ProcessId; a process not in it has no SessionId,
  // as under Wine.
  std::map<std::uint32_t, std::uint32_t> sessions;
  // The working set by ProcessId, as WMI hands a uint64 over: its digits.
  std::map<std::uint32_t, std::string> workingSets;
  Error processError;  // set to make queries of Win32_Process fail
  Error serviceError;  // likewise for Win32_Service

  std::vector<std::string> queries() {
    std::lock_guard<std::mutex> lock(mutex_);
    return queries_;
  }

  WmiRows execQuery(const std::string& wql, const std::vector<std::string>& properties) override {
    std::lock_guard<std::mutex> lock(mutex_);
    queries_.push_back(wql);
    const bool ofServices = wql.find(" FROM Win32_Service ") != std::string::npos;
    const Error& failure = ofServices ? serviceError : processError;
    if (failure) return {{}, failure};
    WmiRows result;
    if (ofServices) {
      for (Win32_Service s : services) appendIfMatching(result, wql, s, properties);
    } else {
      for (Win32_Process p : processes) {
        const std::size_t before = result.rows.size();
        appendIfMatching(result, wql, p, properties);
        if (result.rows.size() == before) continue;
        const auto session = sessions.find(p.ProcessId);
        const auto workingSet = workingSets.find(p.ProcessId);
        for (std::size_t i = 0; i < properties.size(); ++i) {
          if (properties[i] == "SessionId" && session != sessions.end()) {
            result.rows.back()[i] = static_cast<std::int64_t>(session->second);
          }
          if (properties[i] == "WorkingSetSize" && workingSet != workingSets.end()) {
            result.rows.back()[i] = workingSet->second;
          }
        }
      }
    }
    return result;
  }

 private:
  // The condition is WHERE Name='literal' or "literal"; WQL compares without case.
  static bool nameMatches(const std::string& wql, const std::string& name) {
    const std::string marker = "WHERE Name=";
    const std::size_t at = wql.find(marker);
    if (at == std::string::npos || at + marker.size() >= wql.size()) return true;
    // A literal in single or double quotes, with backslash escapes.
    const char quote = wql[at + marker.size()];
    std::string literal;
    for (std::size_t i = at + marker.size() + 1; i < wql.size() && wql[i] != quote; ++i) {
      if (wql[i] == '\\' && i + 1 < wql.size()) ++i;
      literal += wql[i];
    }
    auto lower = [](std::string t) {
      std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return std::tolower(c); });
      return t;
    };
    return lower(literal) == lower(name);
  }

  template <class Record>
  static void appendIfMatching(WmiRows& result, const std::string& wql, Record& record,
                               const std::vector<std::string>& properties) {
    if (!nameMatches(wql, record.Name)) return;
    WmiRow row;
    for (const std::string& wanted : properties) {
      WmiValue value;
      Record::fields(record, [&](const char* name, auto& field) {
        if (wanted != name) return;
        using Field = std::decay_t<decltype(field)>;
        if constexpr (std::is_same_v<Field, std::string> || std::is_same_v<Field, bool>) {
          value = field;
        } else {
          value = static_cast<std::int64_t>(field);
        }
      });
      row.push_back(value);
    }
    result.rows.push_back(std::move(row));
  }

  std::mutex mutex_;
  std::vector<std::string> queries_;
};

class FakeInstalledPrograms final : public InstalledPrograms {
 public:
  UninstallList answer;
  int reads = 0;
  UninstallList getUninstallList() override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++reads;
    return answer;
  }

 private:
  std::mutex mutex_;
};
