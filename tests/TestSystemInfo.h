#pragma once
// The real Linux system info with its home, XDG config home and program folder moved into
// a temporary folder ("home", "config", "program" below it; none is created here), and
// the environment holding only Variables besides.

#include <map>
#include <string>

#include "TestSupport.h"
#include "platform/SystemInfo.h"

namespace kiv::test {

class TTestSystemInfo : public TLinuxSystemInfo {
 public:
  explicit TTestSystemInfo(const TTempDir& temp, std::map<std::string, std::string> variables = {})
      : TLinuxSystemInfo(
            [config = temp / "config", variables = std::move(variables)](const std::string& name) {
              if (name == "XDG_CONFIG_HOME") return config;
              const auto it = variables.find(name);
              return it == variables.end() ? std::string() : it->second;
            },
            temp / "home"),
        FProgramFolder(temp / "program") {}
  std::string ProgramFolder() override { return FProgramFolder; }

 private:
  std::string FProgramFolder;
};

}  // namespace kiv::test
