#include "ui/model/FileExtInfo.h"

namespace kiv {

std::string UpperFileExt(std::string_view) { return {}; }
bool TFileExtInfo::GetInfo() { return true; }

}  // namespace kiv
