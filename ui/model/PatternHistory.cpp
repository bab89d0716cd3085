#include "ui/model/PatternHistory.h"

namespace kiv {

TPatternHistory::TPatternHistory(TFileSystem& fileSystem, TSystemInfo& systemInfo)
    : FFileSystem(&fileSystem), FSystemInfo(&systemInfo) {}
std::string TPatternHistory::FileName(bool) const { return {}; }
void TPatternHistory::Load(bool) {}
void TPatternHistory::LoadFile(const std::string&) {}
void TPatternHistory::MoveToTop(const std::string&) {}
void TPatternHistory::Remove(const std::string&) {}
bool TPatternHistory::Save() { return false; }

}  // namespace kiv
