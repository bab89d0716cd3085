#pragma once
// The log-in test buttons of the details dialog ("ログインテスト"): log in to the share
// of the source or destination folder with the entered name and password, report the
// outcome in the dialog's words, and log off again after a success.
//
// The connection itself goes through TNetworkShares (platform/NetworkShares). This build
// has no share log-in service yet, so the test says "ログインに失敗しました" for network
// names.

#include <string>

#include "platform/NetworkShares.h"

namespace kiv {

inline constexpr const char* kMsgDestFolderNotSet = "バックアップ先フォルダを設定してください";
inline constexpr const char* kMsgSourceFolderNotSet = "バックアップ元フォルダを設定してください";
inline constexpr const char* kMsgDestLoginSucceeded = "バックアップ先ログインに成功しました";
inline constexpr const char* kMsgSourceLoginSucceeded = "バックアップ元ログインに成功しました";
inline constexpr const char* kMsgLoginFailed = "ログインに失敗しました";
inline constexpr const char* kMsgAlreadyLoggedIn =
    "すでにログインしています\r\nログオフしてからテストしてください";

// The message of a failed connection by its code (access denied, bad network name,
// invalid password, ...); empty for codes without one.
std::string NetworkLoginErrorMessage(int code);

// What the test button shows.
struct TLoginTestOutcome {
  bool IsSuccess = false;  // information icon when true, error icon otherwise
  std::string Message;
};

// The test of one group (IsSource: "バックアップ元"): an empty folder asks for it; a
// reachable root says it is logged in already; a failed connection gives its code's
// message or kMsgLoginFailed; a success logs off again and says so.
TLoginTestOutcome RunNetworkLoginTest(bool isSource, const std::string& folder,
                                      const std::string& user, const std::string& password,
                                      TNetworkShares& shares = TNetworkShares::Default());

}  // namespace kiv
