#pragma once
// The log-in test buttons of the details dialog ("ログインテスト"): log in to the share
// of the source or destination folder with the entered name and password, report the
// outcome in the dialog's words, and log off again after a success.
//
// The connection itself goes through TNetworkShares. This build has no share log-in
// service yet: the default answers "reachable" for a folder whose root exists and
// "not supported" for network names, so the test says "ログインに失敗しました" for them.

#include <string>

#include "platform/FileSystem.h"

namespace kiv {

inline constexpr const char* kMsgDestFolderNotSet = "バックアップ先フォルダを設定してください";
inline constexpr const char* kMsgSourceFolderNotSet = "バックアップ元フォルダを設定してください";
inline constexpr const char* kMsgDestLoginSucceeded = "バックアップ先ログインに成功しました";
inline constexpr const char* kMsgSourceLoginSucceeded = "バックアップ元ログインに成功しました";
inline constexpr const char* kMsgLoginFailed = "ログインに失敗しました";
inline constexpr const char* kMsgAlreadyLoggedIn =
    "すでにログインしています\r\nログオフしてからテストしてください";

// Network shares of folders. Root is the share root of a folder ("//server/share" or
// "smb://server/share" for network names, the folder's mount point otherwise).
class TNetworkShares {
 public:
  virtual ~TNetworkShares() = default;
  static TNetworkShares& Default();

  // The root of Folder.
  virtual std::string RootOf(const std::string& folder) = 0;
  // True when Root can be reached already (before any log-in).
  virtual bool IsReachable(const std::string& root) = 0;
  // Connects Root with User and Password; 0 on success, else the Windows-numbered code.
  virtual int Login(const std::string& root, const std::string& user,
                    const std::string& password) = 0;
  // Disconnects Root; true on success.
  virtual bool Logoff(const std::string& root) = 0;
};

// The default: roots from the file system, no connection service (Login gives 50, not
// supported).
class TLocalNetworkShares : public TNetworkShares {
 public:
  explicit TLocalNetworkShares(TFileSystem& fileSystem = TFileSystem::Default())
      : FFileSystem(fileSystem) {}
  std::string RootOf(const std::string& folder) override;
  bool IsReachable(const std::string& root) override;
  int Login(const std::string& root, const std::string& user, const std::string& password) override;
  bool Logoff(const std::string& root) override;

 private:
  TFileSystem& FFileSystem;
};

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
