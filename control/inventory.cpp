/*
 * Wraps WMI queries for processes and services. Each getter runs wmiQuery with no filter clause,
 * then strips every double quote from the text fields of each record. getSessionProcess narrows
 * the rows to one logon session through processesOfSession. isRunningProcess builds a WHERE clause
 * with wqlStringLiteral and then checks the name again exactly. runningNames and serviceNames
 * collect names into sets of views into the lists they are given.
 */
#include "control/inventory.h"

#include <algorithm>

namespace {

// Erase-remove drops every double quote wherever it appears: "\"C:\a b\x.exe\" -k" becomes "C:\a
// b\x.exe -k".
void dropQuotes(std::string& text) { text.erase(std::remove(text.begin(), text.end(), '"'), text.end()); }

}  // namespace

void removeQuotes(Win32_Process& p) {
  dropQuotes(p.CommandLine);
  dropQuotes(p.Name);
  dropQuotes(p.Description);
  dropQuotes(p.Status);
}

void removeQuotes(Win32_Service& s) {
  dropQuotes(s.PathName);
  dropQuotes(s.Name);
  dropQuotes(s.Caption);
  dropQuotes(s.State);
  dropQuotes(s.Description);
}

WmiResult<Win32_Process> getCurrProcess(WmiClient& wmi) {
  WmiResult<Win32_Process> result = wmiQuery<Win32_Process>(wmi, "");
  for (Win32_Process& p : result.list) removeQuotes(p);
  return result;
}

std::vector<Win32_Process> processesOfSession(std::vector<SessionProcess> rows, std::optional<std::uint32_t> session) {
  // Testing the optional counts a row with session 0 as having a session. Example: with session 1
  // and rows of session 0, session 1 and none, only the session-1 row is kept, because an empty
  // optional never equals 1.
  const bool told = session && std::any_of(rows.begin(), rows.end(), [](const SessionProcess& r) { return r.SessionId; });
  std::vector<Win32_Process> kept;
  kept.reserve(rows.size());
  for (SessionProcess& row : rows) {
    if (!told || row.SessionId == session) kept.push_back(std::move(row.process));
  }
  return kept;
}

WmiResult<Win32_Process> getSessionProcess(WmiClient& wmi, std::optional<std::uint32_t> session) {
  WmiResult<SessionProcess> rows = wmiQuery<SessionProcess>(wmi, "");
  WmiResult<Win32_Process> result;
  // On a failed query the list stays empty and only the error is passed on.
  if (rows.error) {
    result.error = std::move(rows.error);
    return result;
  }
  result.list = processesOfSession(std::move(rows.list), session);
  for (Win32_Process& p : result.list) removeQuotes(p);
  return result;
}

WmiResult<Win32_Service> getCurrService(WmiClient& wmi) {
  WmiResult<Win32_Service> result = wmiQuery<Win32_Service>(wmi, "");
  for (Win32_Service& s : result.list) removeQuotes(s);
  return result;
}

std::string wqlStringLiteral(std::string_view name) {
  // Wine's WQL refuses an escaped quote inside single quotes, and Windows
  // reads both forms: a name with a single quote goes in double quotes.
  const char quote = name.find('\'') == std::string_view::npos ? '\'' : '"';
  std::string literal(1, quote);
  for (const char c : name) {
    // Backslashes and the chosen quote are escaped. For example, O'Brien.exe becomes
    // "O'Brien.exe", and a\b becomes 'a\\b'.
    if (c == '\\' || c == quote) literal += '\\';
    literal += c;
  }
  literal += quote;
  return literal;
}

bool isRunningProcess(WmiClient& wmi, std::string_view name) {
  const WmiResult<ProcessName> found = wmiQuery<ProcessName>(wmi, "WHERE Name=" + wqlStringLiteral(name));
  // A failed query counts as not running.
  if (found.error) return false;
  // WQL compares without regard to letter case; the name must match exactly.
  return std::any_of(found.list.begin(), found.list.end(), [&](const ProcessName& p) { return p.Name == name; });
}

NameSet runningNames(const std::vector<Win32_Process>& processes) {
  // The set is sized to the list as a bucket hint. Processes that share a name give one entry.
  NameSet names(processes.size());
  for (const Win32_Process& p : processes) names.insert(p.Name);
  return names;
}

NameSet serviceNames(const std::vector<Win32_Service>& services, bool acceptStop) {
  NameSet names(services.size());
  for (const Win32_Service& s : services) {
    // Only services whose AcceptStop equals the given flag are kept, so the set is either the
    // stoppable services or the others.
    if (s.AcceptStop == acceptStop) names.insert(s.Name);
  }
  return names;
}
