// The console natively over the test fakes, for load tools: prints
// "console port N" and serves until it is killed.
#include <cstdio>

#include "console/embed_all.h"
#include "console/webserv.h"
#include "data/catalogue.h"
#include "tests/native/fake_app.h"

int main() {
  static FakeApp app;
  app.ctx.settings = decodeConfigLenient(embedded::defaultConfig());
  app.ctx.catalogue = decodeCatalogue(embedded::defaultCatalogue()).catalogue;
  ConsoleServer server(app.ctx);
  if (Error e = server.listen("127.0.0.1", 0)) {
    std::fprintf(stderr, "%s\n", e.text().c_str());
    return 1;
  }
  app.ctx.consolePort = server.port();
  std::printf("console port %d\n", server.port());
  std::fflush(stdout);
  const Error e = server.serve();
  std::fprintf(stderr, "%s\n", e.text().c_str());
  return 1;
}
