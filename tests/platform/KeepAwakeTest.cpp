/*
 * Checks TKeepAwake guards. A guard still within its delay reports nothing requested, and leaving
 * its scope does not wait the delay out. A nested zero-delay guard reports a request at once. A
 * lone zero-delay guard gets one once the systemd-inhibit helper is present.
 */
#include "platform/KeepAwake.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace kiv {
namespace {

using namespace std::chrono_literals;

TEST(KeepAwakeTest, ShortGuardStartsNothingAndEndsAtOnce) {
  const auto start = std::chrono::steady_clock::now();
  {
    TKeepAwake guard("test", 10s);
    EXPECT_FALSE(guard.IsRequested());
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

TEST(KeepAwakeTest, NestedGuardIsCoveredByTheOuterOne) {
  TKeepAwake outer("test", 10s);
  TKeepAwake inner("test", 0ms);
  EXPECT_TRUE(inner.IsRequested());
  EXPECT_FALSE(outer.IsRequested());  // still within its delay
}

TEST(KeepAwakeTest, GuardOutlivingItsDelayStartsTheHelper) {
  if (::access("/usr/bin/systemd-inhibit", X_OK) != 0 && ::access("/bin/systemd-inhibit", X_OK) != 0) {
    GTEST_SKIP() << "no systemd-inhibit here";
  }
  TKeepAwake guard("test", 0ms);
  // Polls up to 200 times at 10 ms, about 2 s, because the request is not expected to be there
  // right after construction.
  for (int i = 0; i < 200 && !guard.IsRequested(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(guard.IsRequested());
}

}  // namespace
}  // namespace kiv
