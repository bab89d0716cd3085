#include "ui/model/BackupDetailsModel.h"

namespace kiv {

bool IsPathWithin(const std::string&, const std::string&) { return false; }
TBackupDetailsModel::TBackupDetailsModel(const TInDirectContext& context) : FContext(context) {}
void TBackupDetailsModel::Load(const TBackupInfo&, const TEnvironData&, const std::string&,
                               const std::string&) {}
std::string TBackupDetailsModel::ExpandedSourceFolder() const { return {}; }
bool TBackupDetailsModel::IsVisible(std::string_view) const { return true; }
const std::vector<std::string>& TBackupDetailsModel::VisibilityRuledNames() {
  static const std::vector<std::string> names;
  return names;
}
bool TBackupDetailsModel::IsEnabled(std::string_view) const { return true; }
const std::vector<std::string>& TBackupDetailsModel::EnablingRuledNames() {
  static const std::vector<std::string> names;
  return names;
}
void TBackupDetailsModel::SetTime(bool) {}
void TBackupDetailsModel::SetDifferTime(bool) {}
TFieldMessages TBackupDetailsModel::Accept() { return {}; }
void TBackupDetailsModel::Store(TBackupInfo&) const {}
TLoginTestOutcome TBackupDetailsModel::LoginTest(bool, TNetworkShares&) const { return {}; }

}  // namespace kiv
