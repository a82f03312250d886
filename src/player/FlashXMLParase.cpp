/*
 * The constructor does all the parsing: it loads the request, finds the invoke and arguments nodes
 * and counts the children of arguments, throwing if a step fails. GetFunctionName then only reads
 * an attribute from the kept tree.
 */
#include "player/FlashXMLParase.h"

#include <pugixml.hpp>
#include <stdexcept>
#include <string_view>

namespace vantaro {

// The two nodes are handles into Document's tree, so they are valid only as long as it is.
struct TXMLParase::Doc {
  pugi::xml_document Document;
  pugi::xml_node FInvoke;
  pugi::xml_node FArguments;
};

namespace {

// The part after a "prefix:", or the whole name without a prefix.
std::string_view LocalName(std::string_view name) {
  // Only the first colon splits: "a:b:c" gives "b:c".
  size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The first child named exactly `name`, failing that the first whose local
// name is `name`; namespaces themselves play no part.
pugi::xml_node FindNode(const pugi::xml_node& parent, std::string_view name) {
  // The exact pass covers all children first, so a later "invoke" wins over an earlier "p:invoke".
  for (pugi::xml_node n : parent.children())
    if (n.type() == pugi::node_element && name == n.name()) return n;
  for (pugi::xml_node n : parent.children())
    if (n.type() == pugi::node_element && LocalName(n.name()) == name) return n;
  return {};
}

}  // namespace

TXMLParase::TXMLParase(const std::string& requestUtf8) : FDocument(std::make_unique<Doc>()) {
  pugi::xml_parse_result parsed = FDocument->Document.load_buffer(
      requestUtf8.data(), requestUtf8.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!parsed)
    throw std::runtime_error(std::string("The request is not well-formed XML: ") +
                             parsed.description());
  FDocument->FInvoke = FindNode(FDocument->Document, "invoke");
  if (!FDocument->FInvoke) throw std::runtime_error("The request has no \"invoke\" element");
  FDocument->FArguments = FindNode(FDocument->FInvoke, "arguments");
  if (!FDocument->FArguments)
    throw std::runtime_error("The request's \"invoke\" has no \"arguments\" element");
  // parse_default drops whitespace-only text, so "<arguments><null/> <true/></arguments>" counts
  // 2.
  int count = 0;
  for (pugi::xml_node n = FDocument->FArguments.first_child(); n; n = n.next_sibling()) ++count;
  FArgumentCount = count;
}

// Defined here because unique_ptr needs the complete Doc to delete it.
TXMLParase::~TXMLParase() = default;

std::string TXMLParase::GetFunctionName() const {
  pugi::xml_attribute name = FDocument->FInvoke.attribute("name");
  if (!name) throw std::runtime_error("The request's \"invoke\" has no \"name\" attribute");
  return name.value();
}

}  // namespace vantaro
