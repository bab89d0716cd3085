// KivDecode's window rules without the window: paths dropped while a decode works wait
// their turn, the key is asked once before the first decode, failures are told between
// decodes.

#include "decode/model/DecodeQueue.h"

#include <gtest/gtest.h>

#include "ScriptedAsker.h"
#include "TestSupport.h"
#include "TestSystemInfo.h"

namespace kiv::decode {
namespace {

using test::TScriptedAsker;

class DecodeQueueTest : public ::testing::Test {
 protected:
  void StartModel(const std::string& savedKey) {
    FSettings.DecodeFolder = FTemp / "";
    FSettings.CipherKey = savedKey;
    FModel.Start();
  }

  static TDecodeResult Failed(const std::string& path) {
    TDecodeResult result;
    result.Failures.push_back({path, 5, "アクセスが拒否されました"});
    return result;
  }

  test::TTempDir FTemp;
  test::TTestSystemInfo FSystem{FTemp};
  TAppData FSettings{true, FSystem};
  TDecodeFormModel FModel{FSettings, FSystem};
  TScriptedAsker FAsker;
  TDecodeQueue FQueue{FModel, FAsker};
};

TEST_F(DecodeQueueTest, TheKeyIsAskedBeforeTheFirstDecodeOnly) {
  StartModel("");
  EXPECT_EQ(FQueue.Add({}), std::nullopt);  // nothing dropped, nothing asked
  EXPECT_TRUE(FAsker.Asked.empty());

  // A cancelled key decodes nothing and leaves nothing waiting.
  FAsker.Keys = {std::nullopt};
  EXPECT_EQ(FQueue.Add({"/a"}), std::nullopt);
  EXPECT_FALSE(FQueue.IsWorking());
  EXPECT_EQ(FQueue.WaitingCount(), 0u);

  FAsker.Keys = {"typed key"};
  const std::optional<TDecodeOrder> order = FQueue.Add({"/a", "/b"});
  ASSERT_TRUE(order.has_value());
  EXPECT_EQ(order->Paths, (std::vector<std::string>{"/a", "/b"}));
  EXPECT_EQ(order->Settings.Key, "typed key");
  EXPECT_EQ(order->Settings.DestFolder, FTemp / "");
  EXPECT_TRUE(FQueue.IsWorking());
  std::string status;
  EXPECT_EQ(FQueue.Finished(TDecodeResult(), "", status), std::nullopt);
  EXPECT_FALSE(FQueue.IsWorking());
  // The typed key stays for the program's life; it is never saved.
  ASSERT_TRUE(FQueue.Add({"/c"}).has_value());
  EXPECT_EQ(FAsker.Asked, (std::vector<std::string>{"key", "key"}));
  EXPECT_EQ(FSettings.CipherKey, "");
}

TEST_F(DecodeQueueTest, PathsGivenWhileADecodeWorksWaitTheirTurnInOrder) {
  StartModel("saved key");
  ASSERT_TRUE(FQueue.Add({"/first"}).has_value());
  EXPECT_EQ(FQueue.Add({"/second"}), std::nullopt);
  EXPECT_EQ(FQueue.Add({"/third", "/fourth"}), std::nullopt);
  EXPECT_EQ(FQueue.WaitingCount(), 2u);

  // The first ends with a failure: it is told before the next starts.
  std::string status;
  std::optional<TDecodeOrder> next = FQueue.Finished(Failed("/first/x"), "", status);
  EXPECT_EQ(FAsker.Errors, std::vector<std::string>{TDecodeFormModel::FailureText(Failed("/first/x"))});
  EXPECT_EQ(status, TDecodeFormModel::SummaryText(Failed("/first/x")));
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(next->Paths, std::vector<std::string>{"/second"});
  EXPECT_EQ(next->Settings.Key, "saved key");
  EXPECT_TRUE(FQueue.IsWorking());

  // One that could not start tells why; the waiting paths still come.
  next = FQueue.Finished(TDecodeResult(), "復号先フォルダがありません", status);
  EXPECT_EQ(status, "復号先フォルダがありません");
  EXPECT_EQ(FAsker.Errors.back(), "復号先フォルダがありません");
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(next->Paths, (std::vector<std::string>{"/third", "/fourth"}));

  EXPECT_EQ(FQueue.Finished(TDecodeResult(), "", status), std::nullopt);
  EXPECT_EQ(FAsker.Errors.size(), 2u);  // a clean end tells nothing
  EXPECT_FALSE(FQueue.IsWorking());
  EXPECT_TRUE(FAsker.Asked.empty());  // the saved key is never asked for
}

TEST_F(DecodeQueueTest, FilesLeftAloneForWantOfAProvenKeyAreAWarning) {
  StartModel("saved key");
  ASSERT_TRUE(FQueue.Add({"/a"}).has_value());
  TDecodeResult result;
  result.FileCount = 1;
  result.KeptFiles = {FTemp / "a.txt"};
  std::string status;
  EXPECT_EQ(FQueue.Finished(result, "", status), std::nullopt);
  EXPECT_EQ(FAsker.Warnings, std::vector<std::string>{TDecodeFormModel::KeptText(result)});
  EXPECT_TRUE(FAsker.Errors.empty());
  EXPECT_EQ(status, TDecodeFormModel::SummaryText(result));
}

}  // namespace
}  // namespace kiv::decode
