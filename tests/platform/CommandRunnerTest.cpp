/*
 * Runs real programs through TLinuxCommandRunner and checks the int it returns: the exit status,
 * 128 plus the signal number when a signal ended the program, or kCommandNotStarted when nothing
 * could start. TRecordingCommandRunner keeps each argument vector and returns a preset result
 * instead of starting anything.
 */
#include "platform/CommandRunner.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"

namespace kiv {
namespace {

using test::TTempDir;

// Only harmless programs run here; nothing may touch the machine's power or sessions.
TEST(CommandRunnerTest, ReturnsExitStatusOrNotStarted) {
  struct TCase {
    const char* Name;
    std::vector<std::string> Argv;
    int Expected;
  };
  // "kill -TERM $$" makes the shell end itself with SIGTERM (15), so 128 + 15 = 143 is expected;
  // an empty vector or an empty name counts as not started, like a missing program.
  const std::vector<TCase> cases = {
      {"absolute true", {"/bin/true"}, 0},
      {"absolute false", {"/bin/false"}, 1},
      {"found on PATH", {"true"}, 0},
      {"status passed through", {"/bin/sh", "-c", "exit 7"}, 7},
      {"ended by a signal", {"/bin/sh", "-c", "kill -TERM $$"}, 128 + 15},
      {"missing absolute program", {"/nonexistent/kiv-no-such-program"}, kCommandNotStarted},
      {"missing program on PATH", {"kiv-no-such-program-xyz"}, kCommandNotStarted},
      {"empty vector", {}, kCommandNotStarted},
      {"empty program name", {""}, kCommandNotStarted},
  };
  TLinuxCommandRunner runner;
  for (const TCase& c : cases) {
    EXPECT_EQ(runner.Run(c.Argv), c.Expected) << c.Name;
  }
}

// Arguments reach the program byte for byte: no shell splits, expands or interprets them.
TEST(CommandRunnerTest, PassesArgumentsVerbatimWithoutShell) {
  TLinuxCommandRunner runner;
  const std::string tricky = "a b;false $HOME `id` *";
  // "test" succeeds only when its two operands are equal; a shell would have split this string at
  // ";" and run "false", so 0 here and 1 below show it arrived as one word.
  EXPECT_EQ(runner.Run({"test", tricky, "=", tricky}), 0);
  EXPECT_EQ(runner.Run({"test", tricky, "=", "a b;false"}), 1);

  TTempDir dir;
  const std::string file = dir / "name with spaces $(x) 日本.txt";
  ASSERT_EQ(runner.Run({"touch", file}), 0);
  EXPECT_TRUE(std::filesystem::exists(file));
  // A single entry shows the name was not split into several files at its blanks.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(CommandRunnerTest, RecordingRunnerRecordsInsteadOfRunning) {
  TTempDir dir;
  const std::string file = dir / "must-not-appear";
  // Run returns this value until SetResult changes it.
  TRecordingCommandRunner runner(3);
  EXPECT_EQ(runner.Run({"touch", file}), 3);
  runner.SetResult(0);
  EXPECT_EQ(runner.Run({"true"}), 0);

  EXPECT_FALSE(std::filesystem::exists(file));
  const std::vector<std::vector<std::string>> expected = {{"touch", file}, {"true"}};
  EXPECT_EQ(runner.Commands(), expected);
}

}  // namespace
}  // namespace kiv
