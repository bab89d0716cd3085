#pragma once
// The rules of KivDecode's window, without any window library: where the decoded files
// go, which key decodes, what is saved at exit, the commands with their captions, and
// the texts the window shows after a decode. The command-line decode uses the same rules.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "decode/job/AppData.h"
#include "decode/job/DecodeJob.h"
#include "platform/FileSystem.h"
#include "platform/SystemInfo.h"

namespace kiv::decode {

// The window's commands: object name and caption (the hint equals the caption).
struct TDecodeCommand {
  std::string_view Name;
  std::string_view Caption;
};
inline constexpr std::array<TDecodeCommand, 4> kDecodeCommands = {{
    {"DecodeFileOpenItem", "暗号ファイル"},
    {"DecodeFolderSetItem", "復号先フォルダ"},
    {"KeySetItem", "復号キー入力"},
    {"AboutItem", "バージョン情報"},
}};

inline constexpr const char* kMainFormCaption = "KivDecode";
inline constexpr const char* kFolderCaption = " 復号先フォルダ";
inline constexpr const char* kFolderBrowseTitle = "フォルダ選択";
inline constexpr const char* kKeyDialogCaption = "復号化キー設定";
inline constexpr const char* kKeyLabel = "キー入力";
inline constexpr const char* kAboutCaption = "バージョン情報";
inline constexpr const char* kAboutVersion = "Ver.3.1";
inline constexpr const char* kAboutLine = "バックアップで暗号化したファイルを元に戻します";

// One failure as a line for the user: its message, with its path when the message lacks it.
std::string FailureLine(const TDecodeFailure& failure);

class TDecodeFormModel {
 public:
  // Settings: read already (or fresh defaults); the model changes it only through the
  // key command and at exit.
  TDecodeFormModel(TAppData& settings, TSystemInfo& systemInfo = TSystemInfo::Default(),
                   TFileSystem& fileSystem = TFileSystem::Default());

  // The destination folder: the saved one, else the user's desktop folder, else the home
  // folder (a machine without a desktop has none). The key: the saved one, if any.
  void Start();

  const std::string& DestFolder() const { return FDestFolder; }
  void SetDestFolder(const std::string& folder) { FDestFolder = folder; }

  // The key in use; empty until known. Once known it is not asked for again.
  bool HasKey() const { return FCipherKey.has_value(); }
  const std::string& CipherKey() const;
  // The message that refuses a typed key, saved or not, that CP932 cannot hold (it would
  // decrypt as another key, and a saved one would not read back as typed), else empty:
  // the words the settings-file writer refuses a stored key with.
  static std::string SavedKeyRefusal(const std::string& key);
  // A key typed when a decode needed one: used while the program runs, never saved. Gives
  // SavedKeyRefusal's message and changes nothing for a key CP932 cannot hold.
  std::string SetSessionKey(const std::string& key);
  // "復号キー入力": the key in use and saved at exit. Gives SavedKeyRefusal's message and
  // changes nothing for a key that cannot be saved.
  std::string SetSavedKey(const std::string& key);

  // What a decode of the paths gets: destination, key, cipher name.
  TDecodeSettings DecodeSettings() const;

  // At exit: destination folder and window placement into the settings, then written.
  // Throws what TAppData::Write throws.
  void SaveAtExit(int left, int top, int width, int height);

  // The text of the error box after a decode that had failures (at most MaxLines of
  // them, then how many more); empty when there were none.
  static std::string FailureText(const TDecodeResult& result, size_t maxLines = 20);
  // The notice after a decode that left existing files alone because nothing proved the
  // key (at most MaxLines of them, then how many more); empty when it left none.
  static std::string KeptText(const TDecodeResult& result, size_t maxLines = 20);
  // One line for the status bar: files decoded, files left alone, failures, stopped.
  static std::string SummaryText(const TDecodeResult& result);

 private:
  TAppData& FSettings;
  TSystemInfo& FSystemInfo;
  TFileSystem& FFileSystem;
  std::string FDestFolder;
  std::optional<std::string> FCipherKey;
};

}  // namespace kiv::decode
