/*
 * Makes encrypted twins of plain test trees with the reference cipher, keyed by the CP932 form of
 * the key, and writes them below the fixture's source folder.
 */
#include "DecodeTestSupport.h"

#include "platform/TextCodec.h"

namespace kiv::test {

TTree Encrypted(const TTree& plain, const std::string& key) {
  const TReference reference(Utf8ToCp932(key));
  std::vector<TTreeItem> items;
  for (TTreeItem item : plain.Items()) {
    // Only files are enciphered; folders and other items are copied unchanged.
    if (item.Content.Kind == TItemKind::File) item.Content.Bytes = reference.CbcEncrypt(item.Content.Bytes);
    items.push_back(std::move(item));
  }
  return TTree(std::move(items));
}

void DecodeTest::MakeEncrypted(const std::string& name, const TTree& plain) const {
  MakeTree(Source(name), Encrypted(plain, kDecodeKey));
}

}  // namespace kiv::test
