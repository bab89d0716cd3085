/*
 * Supplies a share service that reaches no share. Default hands out one static TLocalNetworkShares
 * whose root is the folder itself and is never reachable, whose log-in returns the nonzero code
 * 50, and whose log-off gives false; the lookup and the test here give empty results.
 */
#include "ui/model/NetworkLoginTest.h"

namespace kiv {

TNetworkShares& TNetworkShares::Default() {
  static TLocalNetworkShares shares;
  return shares;
}
std::string TLocalNetworkShares::RootOf(const std::string& folder) { return folder; }
bool TLocalNetworkShares::IsReachable(const std::string&) { return false; }
int TLocalNetworkShares::Login(const std::string&, const std::string&, const std::string&) {
  return 50;
}
bool TLocalNetworkShares::Logoff(const std::string&) { return false; }
std::string NetworkLoginErrorMessage(int) { return {}; }
TLoginTestOutcome RunNetworkLoginTest(bool, const std::string&, const std::string&,
                                      const std::string&, TNetworkShares&) {
  return {};
}

}  // namespace kiv
