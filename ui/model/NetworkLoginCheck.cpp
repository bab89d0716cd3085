/*
 * Turns a share log-in test into what the details dialog shows. RunNetworkLoginTest asks the
 * TNetworkShares it is given for the folder's root and stops early when the folder is empty or the
 * root is already reachable. Otherwise it logs in, maps a nonzero code to text through
 * NetworkLoginErrorMessage, and logs off after a success.
 */
#include "ui/model/NetworkLoginCheck.h"

#include <map>

namespace kiv {

std::string NetworkLoginErrorMessage(int code) {
  static const std::map<int, std::string> kMessages = {
      {5, "ネットワーク資源へのアクセスが拒否されました"},
      {66, "ローカルデバイスの種類とネットワーク資源の種類が一致しません"},
      {67, "指定した値をどのネットワーク資源のプロバイダも受け付けません\r\n"
           "資源の名前が無効か、指定した資源が見つかりません"},
      {85, "指定したローカルデバイスは既にネットワーク資源に接続されています"},
      {86, "指定したパスワードが無効です"},
      {170, "ルーターまたはプロバイダがビジー(おそらく初期化中)です"},
      {1200, "指定した値が無効です"},
      {1202, "指定したデバイスのエントリは既にユーザープロファイル内に存在します"},
      {1203, "ネットワークコンポーネントが開始されていないか、指定した名前が利用\r\n"
             "できないために、操作を行えませんでした"},
      {1204, "指定した値がどのプロバイダとも一致しません"},
      {1205, "恒久的な接続を処理するためのユーザープロファイルを開くことができません"},
      {1206, "ユーザープロファイルの形式が正しくありません"},
      {1208, "ネットワーク固有のエラーが発生しました"},
      {1222, "ネットワークに接続されていません"},
      {1223, "ネットワーク資源のプロバイダのいずれかでユーザーがダイアログボックス\r\n"
             "を使って接続操作を取り消したか、接続先の資源が接続操作を取り消しました"},
  };
  const auto found = kMessages.find(code);
  // A code not in the map gives an empty string, which RunNetworkLoginTest replaces by
  // kMsgLoginFailed; for example, 86 gives the invalid-password text and 2 gives kMsgLoginFailed.
  return found == kMessages.end() ? std::string() : found->second;
}

TLoginTestOutcome RunNetworkLoginTest(bool isSource, const std::string& folder,
                                      const std::string& user, const std::string& password,
                                      TNetworkShares& shares) {
  if (folder.empty()) return {false, isSource ? kMsgSourceFolderNotSet : kMsgDestFolderNotSet};
  const std::string root = shares.RootOf(folder);
  // The log-off after a success would otherwise drop a connection that existed before the test.
  if (shares.IsReachable(root)) return {false, kMsgAlreadyLoggedIn};
  const int code = shares.Login(root, user, password);
  if (code != 0) {
    const std::string message = NetworkLoginErrorMessage(code);
    return {false, message.empty() ? kMsgLoginFailed : message};
  }
  // The test leaves the share as it found it.
  shares.Logoff(root);
  return {true, isSource ? kMsgSourceLoginSucceeded : kMsgDestLoginSucceeded};
}

}  // namespace kiv
