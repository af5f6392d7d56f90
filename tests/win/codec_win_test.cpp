// The catalogue codec on the console's threads: each request runs on a
// thread of its own that ends with it, so whatever the decoder keeps must
// go with the thread cleanly under the Windows runtime too.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "data/catalogue.h"

namespace {

TEST(CodecWin, DecodesOnThreadsThatEndOneAfterAnother) {
  std::string text = R"({"Targets":[)";
  for (int i = 0; i < 50; ++i) {
    if (i) text += ',';
    text += R"({"SiteName":"사이트 )" + std::to_string(i) +
            R"(","Process":[{"Name":"a.exe","CommandLine":""},{"Name":"b.exe","CommandLine":""}],)"
            R"("Service":[{"Name":"svc","PathName":"C:\\svc.exe"}],"NsService":[]})";
  }
  text += "]}";

  for (int round = 0; round < 200; ++round) {
    std::size_t sites = 0, processes = 0;
    std::thread([&] {
      const DecodedCatalogue decoded = decodeCatalogue(text);
      if (!decoded.catalogue.Targets) return;
      sites = decoded.catalogue.Targets->size();
      for (const oneTarget& t : *decoded.catalogue.Targets) processes += t.Process ? t.Process->size() : 0;
    }).join();
    ASSERT_EQ(sites, 50u) << "round " << round;
    ASSERT_EQ(processes, 100u) << "round " << round;
  }
}

}  // namespace
