/*
 * Turns the restore arguments into a TRestoreCommand and carries it out without a window.
 * ParseRestoreCommandLine only records values and switches. RunRestoreCommandLine checks how they
 * combine, reads an optional key from standard input, builds a TRestoreJob from the services, and
 * runs either the chosen entries of a settings file or one folder pair. Every message goes through
 * services.Notice with a program prefix, and the outcome maps to one of the three exit statuses.
 */
#include "restore/job/RestoreCommandLine.h"

#include <algorithm>

#include "automation/CommandLine.h"
#include "crypto/SuiteCipher.h"
#include "platform/KivError.h"
#include "platform/TextCodec.h"
#include "restore/job/RestoreOptions.h"
#include "restore/model/RestoreFormModel.h"

namespace kiv {

namespace {

// The entries of the settings file to restore: all, or those titled Title.
std::unique_ptr<TBackupInfoList> ChosenEntries(const TRestoreCommand& command, TFileSystem& fs) {
  auto entries = ReadRestoreEntries(command.SettingsFile, fs);
  if (!command.Title) return entries;
  auto chosen = std::make_unique<TBackupInfoList>();
  // Extract(0) empties the whole list: matching entries move across in their order and the others
  // are dropped, so several entries with the same title are all kept.
  while (entries->Count() > 0) {
    std::unique_ptr<TBackupInfo> entry = entries->Extract(0);
    if (entry->Title == *command.Title) chosen->Add(std::move(entry));
  }
  if (chosen->Count() == 0) throw TKivError("エントリが見つかりません: " + *command.Title);
  return chosen;
}

// The key a folder pair is decrypted with, or none for a plain copy (see the header).
std::optional<std::string> FolderPairKey(const TRestoreCommand& command,
                                         const std::optional<std::string>& typedKey,
                                         TFileSystem& fs) {
  // Without -LBK the typed key alone decides: a key means decrypt, no key means a plain copy.
  if (command.SettingsOfFolders.empty()) return typedKey;
  const auto entries = ReadRestoreEntries(command.SettingsOfFolders, fs);
  const TBackupInfo* entry = FindEntryOfBackup(*entries, command.Source, fs);
  if (entry == nullptr) {
    throw TKivError("設定ファイルにリストア元フォルダをバックアップ先とするエントリがありません: " +
                    command.Source);
  }
  if (entry->IsArchiver) {
    throw TKivError("圧縮ファイルのエントリはフォルダを指定してリストアできません: " + entry->Title);
  }
  if (!entry->IsCipher || entry->CipherKind != ctCipherEncode) {
    // The entry copied plainly: a typed key would only garble the files.
    if (typedKey) throw TKivError("暗号化しないエントリのバックアップです: " + entry->Title);
    return std::nullopt;
  }
  // A key stored in the entry wins over a typed one.
  if (!entry->CipherKey.empty()) return entry->CipherKey;
  if (!typedKey) throw TKivError(kRestoreKeyMissingMessage);
  return typedKey;
}

}  // namespace

TRestoreCommand ParseRestoreCommandLine(const std::vector<std::string>& arguments) {
  TRestoreCommand command;
  for (const std::string& argument : arguments) {
    if (!IsCommandLineOption(argument)) {
      command.Unknown.push_back(argument);
      continue;
    }
    // The names are those of the option table, which the launcher and the usage read too.
    const std::string_view body = std::string_view(argument).substr(1);
    std::size_t nameLength = 0;
    const TOptionRow* row = FindOptionRow(kRestoreOptions, body, &nameLength);
    // A value exists only when a colon follows the matched name. For "-TITLE:Daily" with a name
    // length of 5, body[5] is ':' and the value is "Daily".
    const bool hasColon = body.size() > nameLength && body[nameLength] == ':';
    const std::string value = hasColon ? std::string(body.substr(nameLength + 1)) : std::string();
    const std::string_view name = row != nullptr ? row->Name : std::string_view();
    // A row with a required value needs the colon; otherwise a colon is allowed only on a prefix
    // row. An unmatched or malformed argument goes to Unknown instead of being half taken.
    const bool isWellFormed =
        row != nullptr && (row->Value == TOptionValue::ovRequired ? hasColon
                                                                  : row->IsPrefix || !hasColon);
    if (!isWellFormed) {
      command.Unknown.push_back(argument);
    } else if (name == "RESTORE") {
      command.SettingsFile = value;
    } else if (name == "TITLE") {
      command.Title = value;
    } else if (name == "SOURCE") {
      command.Source = value;
    } else if (name == "DEST") {
      command.Dest = value;
    } else if (name == "LBK") {
      command.SettingsOfFolders = value;
    } else if (name == "ALWAYS") {
      command.Conditions.IsNewOnly = false;
    } else if (name == "COPYHISTORY") {
      command.Conditions.IsCopyHistory = true;
    } else if (name == "ALLDELETE") {
      command.Conditions.IsAllDelete = true;
    } else if (name == "KEYSTDIN") {
      command.IsKeyStdin = true;
    } else if (name == "ACLCOPY") {
      command.IsACLCopy = true;
    }
  }
  return command;
}

int RunRestoreCommandLine(const TRestoreCommand& command, const TRestoreCommandServices& services) {
  const auto notice = [&](const std::string& line) { services.Notice("KivRestore: " + line); };
  for (const std::string& argument : command.Unknown) {
    notice("不明な引数です: " + argument);
  }
  const bool isFolders = !command.Source.empty() || !command.Dest.empty();
  // Refused combinations are any unknown argument, -RESTORE with -SOURCE or -DEST, only one of
  // -SOURCE and -DEST, -TITLE with a folder pair, and -LBK without one. Each of them prints the
  // usage instead of starting.
  if (!command.Unknown.empty() || (isFolders && !command.SettingsFile.empty()) ||
      (isFolders && (command.Source.empty() || command.Dest.empty())) ||
      (isFolders && command.Title) || (!isFolders && !command.SettingsOfFolders.empty())) {
    const std::string usage = UsageText(KivRestoreProgramInfo(""));
    // The usage is sent one line per notice, skipping empty lines. std::min turns npos into the
    // size, so a last line without a line end is sent too.
    for (std::size_t start = 0, end; start < usage.size(); start = end + 1) {
      end = std::min(usage.find('\n', start), usage.size());
      if (end > start) services.Notice(usage.substr(start, end - start));
    }
    return kRestoreExitCannotStart;
  }
  if (command.IsACLCopy) notice("オプション「ACLCOPY」はこの版ではまだ使用できないため無視します");

  TFileSystem& fs = *services.FileSystem;
  TRestoreResult result;
  try {
    TRestoreJob job(fs, *services.Volumes, *services.Passwords);
    job.SetConditions(command.Conditions);
    job.SetProgress(services.Progress);
    job.SetWorkDir(services.WorkDir);
    job.SetHomeFolder(services.HomeFolder);
    std::optional<std::string> typedKey;
    if (command.IsKeyStdin) {
      typedKey = services.ReadLine();
      // The end of input, or bytes that are not UTF-8, count as no key.
      if (!typedKey || !IsValidUtf8(*typedKey)) throw TKivError(kRestoreKeyMissingMessage);
      // "?" in place of what CP932 lacks would be another key: refused as a stored one is.
      if (std::string refusal = TypedKeyRefusal(*typedKey); !refusal.empty()) throw TKivError(refusal);
      // The same typed key serves both stages, as a person typing it twice would.
      job.SetCopyKey(*typedKey);
      job.SetArchiveKey(*typedKey);
    }
    if (isFolders) {
      result = job.RestoreFolders(command.Source, command.Dest,
                                  FolderPairKey(command, typedKey, fs));
    } else {
      result = job.RestoreEntries(*ChosenEntries(command, fs));
    }
  } catch (const TKivError& error) {
    notice(error.what());
    return kRestoreExitCannotStart;
  }
  for (const std::string& line : result.Notices) notice(line);
  for (const std::string& line : result.Messages) notice(line);
  for (const std::string& line : result.ErrorFiles) {
    const size_t tab = line.find('\t');
    // Error lines hold the code, a tab, then the path; they are printed path first, with the code
    // in parentheses.
    notice("リストアに失敗したファイル: " + line.substr(tab + 1) + " (" + line.substr(0, tab) + ")");
  }
  if (result.IsStop) notice("中止しました");
  if (result.IsSuccess()) {
    notice(std::string(kRestoreFinishedMessage) + " (" + std::to_string(result.CopyCount) +
           " ファイル, " + std::to_string(result.UnpackCount) + " 圧縮ファイル)");
    return kRestoreExitSuccess;
  }
  // A failure where nothing started and nothing was stopped, such as every entry being refused,
  // counts as not starting (2); any other failure gives 1.
  return result.StartedCount == 0 && !result.IsStop ? kRestoreExitCannotStart : kRestoreExitFailed;
}

}  // namespace kiv
