#pragma once
// The real Linux system info with its home, XDG config home and program folder moved into
// a temporary folder ("home", "config", "program" below it; none is created here).

#include <string>

#include "TestSupport.h"
#include "platform/SystemInfo.h"

namespace kiv::test {

class TTestSystemInfo : public TLinuxSystemInfo {
 public:
  explicit TTestSystemInfo(const TTempDir& temp)
      : TLinuxSystemInfo(
            [config = temp / "config"](const std::string& name) {
              return name == "XDG_CONFIG_HOME" ? config : std::string();
            },
            temp / "home"),
        FProgramFolder(temp / "program") {}
  std::string ProgramFolder() override { return FProgramFolder; }

 private:
  std::string FProgramFolder;
};

}  // namespace kiv::test
