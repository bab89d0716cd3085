/*
 * Shows the key dialog over the asker's parent, with the saved-key check. Cancel gives nullopt and
 * OK gives the typed key.
 */
#include "decode/DecodeAsker.h"

#include "decode/CipherKeyDlg.h"
#include "decode/model/DecodeFormModel.h"

namespace kiv::decode {

std::optional<std::string> TDecodeAsker::AskCipherKey() {
  TCipherKeyDialog dialog(Parent(), &TDecodeFormModel::SavedKeyRefusal);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Key();
}

}  // namespace kiv::decode
