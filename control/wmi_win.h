#pragma once

#include "control/wmi.h"

// WQL queries through IWbemLocator and IWbemServices::ExecQuery. Each query
// runs on a worker that joins COM, connects to root\cimv2 and leaves COM
// again; nothing is kept between calls. Calls from several threads and from
// every instance are served one after the other, each bounded as
// BoundedWmiClient bounds it (kWmiQueryLimit), and every wait for results at
// most 10 s.
class WinWmiClient final : public WmiClient {
 public:
  WmiRows execQuery(const std::string& wql, const std::vector<std::string>& properties) override;
};
