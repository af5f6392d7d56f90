// The console natively over the test fakes, for load tools: writes its key
// to the file named by --console-key-file PATH, prints "console port N"
// and serves until it is killed.
#include <cstdio>
#include <cstring>
#include <fstream>

#include "base/random_key.h"
#include "console/console_key.h"
#include "console/console_server.h"
#include "data/catalogue.h"
#include "embedded/embed_all.h"
#include "tests/native/fake_app.h"

int main(int argc, char** argv) {
  static FakeApp app;
  const std::optional<std::string> key = randomHexKey(kConsoleKeyBytes);
  if (!key) return 1;
  app.ctx.consoleKey = *key;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--console-key-file") == 0) std::ofstream(argv[i + 1], std::ios::binary) << *key;
  }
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
