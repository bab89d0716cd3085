#pragma once
// The questions of KivDecode's window rules: the suite's dialogs, with KivDecode's own
// key dialog ("復号化キー設定"), which refuses a key CP932 cannot hold.

#include "ui/app/QtAsker.h"

namespace kiv::decode {

class TDecodeAsker : public TQtAsker {
 public:
  using TQtAsker::TQtAsker;
  std::optional<std::string> AskCipherKey() override;
};

}  // namespace kiv::decode
