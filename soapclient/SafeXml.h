#pragma once
// Reading outside XML with pugixml under limits, and the namespace look-ups
// pugixml leaves to its user. Shared by the client's answers and the
// server's requests.

#include <pugixml.hpp>

#include <cstddef>
#include <string>
#include <string_view>

#include "soapclient/Call.h"
#include "soapclient/Wire.h"

namespace soapclient {

/// The most attributes an element may have: a SOAP message needs a handful,
/// and every look-up of a namespace scans them.
inline constexpr std::size_t kMaxAttributes = 64;

/// Parses `body` into `document` and returns its root element, refusing
/// (BadAnswer) a body over kMaxAnswerBytes, any document type declaration
/// (so no entity is ever declared or expanded), XML pugixml cannot read,
/// nesting deeper than kMaxAnswerDepth and an element with more than
/// kMaxAttributes attributes. Never recurses on the input; the time taken
/// grows with the body's size only. The messages call the body `what`.
CallResult<pugi::xml_node> LoadLimited(pugi::xml_document& document, std::string_view body,
                                       std::string_view what = "the answer");

/// The document as UTF-8 without formatting. A CR in text is written as
/// "&#13;": a reader turns a raw one into LF.
std::string SavedXml(const pugi::xml_document& document);

/// The element's name without its prefix.
std::string_view LocalName(const pugi::xml_node& node);

/// The namespace the element's prefix (or the default) is bound to, looked
/// up through its ancestors' xmlns attributes; empty when unbound.
std::string_view NamespaceOf(const pugi::xml_node& node);

/// True for an element named `local` in `ns`.
bool Is(const pugi::xml_node& node, std::string_view ns, std::string_view local);

/// The value of `type` that `node` holds, read as an answer's: checked
/// conversions for numbers, records filled by property name through
/// `registry` (types registered under `ns`).
CallResult<Result> ReadValue(const service::InvokeRegistry& registry, std::string_view ns,
                             const service::TypeInfo& type, const pugi::xml_node& node);

}  // namespace soapclient
