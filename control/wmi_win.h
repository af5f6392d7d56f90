#pragma once

#include "control/wmi.h"

// WQL queries through IWbemLocator and IWbemServices::ExecQuery. Each call
// joins the calling thread to COM, connects to root\cimv2 and leaves COM
// again before it returns; nothing is kept between calls. Calls from several
// threads are served one after the other.
class WinWmiClient final : public WmiClient {
 public:
  WmiRows execQuery(const std::string& wql, const std::vector<std::string>& properties) override;
};
