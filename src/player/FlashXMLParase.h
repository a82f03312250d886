#pragma once
// Reads the player's ExternalInterface request XML:
// <invoke name="N" returntype="xml"><arguments>...</arguments></invoke>
#include <memory>
#include <string>

namespace vantaro {

class TXMLParase {
 public:
  // Throws std::runtime_error when the request is not well-formed XML, has
  // no top-level "invoke" element or no "arguments" child in it. Names match
  // exactly (case-sensitive), by name or by the local name after a prefix.
  explicit TXMLParase(const std::string& requestUtf8);
  ~TXMLParase();
  // The "name" attribute of invoke with references resolved (UTF-8); throws
  // when it has none. An empty attribute is the name "".
  std::string GetFunctionName() const;
  // Child nodes of "arguments" (elements and text; comments are not kept).
  int ArgumentCount() const { return FArgumentCount; }

 private:
  struct Doc;
  std::unique_ptr<Doc> FDocument;
  int FArgumentCount = 0;
};

}  // namespace vantaro
