#include "ui/model/PatternList.h"

namespace kiv {

std::string AlreadyRegisteredMessage(const std::string& pattern) {
  return pattern + " はすでに登録されています";
}
bool TPatternList::Contains(const std::string&) const { return false; }
int TPatternList::Add(const std::string&) { return -1; }
void TPatternList::Edit(int, const std::string&) {}
int TPatternList::Delete(int) { return -1; }
int TPatternList::AddExtensions(const std::vector<std::string>&) { return 0; }
void TPatternList::AddFolder(const std::string&) {}
std::vector<std::string> TPatternList::Drop(const std::vector<std::string>&) { return {}; }

}  // namespace kiv
