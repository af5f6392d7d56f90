#pragma once

#include "app/startup.h"

class WinStartupPlatform final : public StartupPlatform {
 public:
  std::optional<std::string> temporaryDirectory() override;
  std::optional<std::string> executablePath() override;
  std::optional<std::string> currentDirectory() override;
  Error setCurrentDirectory(const std::string& dir) override;
  bool checkMutex() override;
  bool isRegistStartUp() override;
  Error unregistStartUp() override;
  std::optional<int> freeLoopbackPort() override;
  Error initProcessEventDLL(AppContext& ctx, int port) override;
  void winMsgBox(const std::string& text, const std::string& caption, unsigned style) override;
  void toastMessage(AppContext& ctx, const std::string& title, const std::string& message) override;
  Error runMessageLoop(AppContext& ctx) override;
  void openWeb(const std::string& address) override;
  [[noreturn]] void exitProcess(int status) override;
};
