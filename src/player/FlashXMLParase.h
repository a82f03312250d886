#pragma once
// Reads the player's ExternalInterface request XML:
// <invoke name="N" returntype="xml"><arguments>...</arguments></invoke>
#include <memory>
#include <string>

namespace vantaro {

class TXMLParase {
 public:
  // Throws std::runtime_error when the request is not XML, has no top-level
  // "invoke" or no "arguments" inside it.
  explicit TXMLParase(const std::string& requestUtf8);
  ~TXMLParase();
  // The "name" attribute of invoke; throws when it has none.
  std::string GetFunctionName() const;
  int ArgumentCount() const { return FArgumentCount; }

 private:
  struct Doc;
  std::unique_ptr<Doc> FDocument;
  int FArgumentCount = 0;
};

}  // namespace vantaro
