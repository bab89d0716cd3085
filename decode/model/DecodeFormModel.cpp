/*
 * Holds the window's destination folder and key on top of the settings and turns a decode result
 * into texts for the user. Start must run first, because it fills in the folder and the saved key
 * that DecodeSettings passes on. Both key setters apply the same refusal check, only SetSavedKey
 * copies the key into the settings, and SaveAtExit writes the folder and window placement back.
 * FailureText, KeptText and SummaryText build their texts with CR LF line breaks.
 */
#include "decode/model/DecodeFormModel.h"

#include "crypto/SuiteCipher.h"

namespace kiv::decode {

TDecodeFormModel::TDecodeFormModel(TAppData& settings, TSystemInfo& systemInfo,
                                   TFileSystem& fileSystem)
    : FSettings(settings), FSystemInfo(systemInfo), FFileSystem(fileSystem) {}

void TDecodeFormModel::Start() {
  FDestFolder = FSettings.DecodeFolder;
  // Order of choice: the saved folder, else the desktop folder when the system names one that
  // exists, else the home folder.
  if (FDestFolder.empty()) {
    FDestFolder = FSystemInfo.SpecialFolder("デスクトップ");
    if (FDestFolder.empty() || !FFileSystem.IsDirectory(FDestFolder)) {
      FDestFolder = FSystemInfo.HomeFolder();
    }
  }
  // An empty saved key counts as no key, so HasKey stays false and a decode will ask for one.
  if (!FSettings.CipherKey.empty()) FCipherKey = FSettings.CipherKey;
}

const std::string& TDecodeFormModel::CipherKey() const {
  static const std::string kNone;
  return FCipherKey ? *FCipherKey : kNone;
}

std::string TDecodeFormModel::SavedKeyRefusal(const std::string& key) { return TypedKeyRefusal(key); }

std::string TDecodeFormModel::SetSessionKey(const std::string& key) {
  if (std::string refusal = SavedKeyRefusal(key); !refusal.empty()) return refusal;
  FCipherKey = key;
  return std::string();
}

std::string TDecodeFormModel::SetSavedKey(const std::string& key) {
  if (std::string refusal = SavedKeyRefusal(key); !refusal.empty()) return refusal;
  FCipherKey = key;
  // Only the settings object changes here; the file is written later by SaveAtExit.
  FSettings.CipherKey = key;
  return std::string();
}

TDecodeSettings TDecodeFormModel::DecodeSettings() const {
  TDecodeSettings settings;
  settings.DestFolder = FDestFolder;
  settings.Key = CipherKey();
  settings.Algorism = FSettings.CipherAlgorism;
  return settings;
}

void TDecodeFormModel::SaveAtExit(int left, int top, int width, int height) {
  FSettings.DecodeFolder = FDestFolder;
  FSettings.Left = left;
  FSettings.Top = top;
  FSettings.Width = width;
  FSettings.Height = height;
  FSettings.Write();
}

std::string FailureLine(const TDecodeFailure& failure) {
  // Cipher errors ("File Read Error") do not name their file.
  if (failure.Message.find(failure.Path) != std::string::npos) return failure.Message;
  // A path "a/b.txt" with the message "File Read Error" gives "a/b.txt: File Read Error".
  return failure.Path + ": " + failure.Message;
}

std::string TDecodeFormModel::FailureText(const TDecodeResult& result, size_t maxLines) {
  if (result.Failures.empty()) return std::string();
  std::string text = "復号できなかったファイルがあります (" +
                     std::to_string(result.Failures.size()) + " 件)";
  // With 25 failures and maxLines 20: a heading showing 25, then 20 lines, then "他 5 件".
  for (size_t i = 0; i < result.Failures.size() && i < maxLines; ++i) {
    text += "\r\n" + FailureLine(result.Failures[i]);
  }
  if (result.Failures.size() > maxLines) {
    text += "\r\n他 " + std::to_string(result.Failures.size() - maxLines) + " 件";
  }
  return text;
}

std::string TDecodeFormModel::KeptText(const TDecodeResult& result, size_t maxLines) {
  if (result.KeptFiles.empty()) return std::string();
  std::string text = std::string(kKeyUnproven) + " (" + std::to_string(result.KeptFiles.size()) + " 件)";
  for (size_t i = 0; i < result.KeptFiles.size() && i < maxLines; ++i) {
    text += "\r\n" + result.KeptFiles[i];
  }
  if (result.KeptFiles.size() > maxLines) {
    text += "\r\n他 " + std::to_string(result.KeptFiles.size() - maxLines) + " 件";
  }
  return text;
}

std::string TDecodeFormModel::SummaryText(const TDecodeResult& result) {
  std::string text = std::to_string(result.FileCount) + " 個のファイルを復号しました";
  if (!result.KeptFiles.empty()) {
    text += "、置き換えなかったファイル " + std::to_string(result.KeptFiles.size()) + " 件";
  }
  if (!result.Failures.empty()) text += "、失敗 " + std::to_string(result.Failures.size()) + " 件";
  // The counts stay as reported when stopped; the stop mark goes last.
  if (result.IsStopped) text += " (中止)";
  return text;
}

}  // namespace kiv::decode
