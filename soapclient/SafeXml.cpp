#include "soapclient/SafeXml.h"

#include <string>

namespace soapclient {
namespace {

// pugixml walks the tree without recursion, so a hostile nesting cannot
// grow the stack here.
struct DepthWalker : pugi::xml_tree_walker {
    std::size_t limit;
    bool tooDeep = false;
    explicit DepthWalker(std::size_t maxDepth) : limit(maxDepth) {}
    bool for_each(pugi::xml_node&) override {
        // depth() counts from 0 for the root's children.
        if (static_cast<std::size_t>(depth()) + 2 > limit) {
            tooDeep = true;
            return false;
        }
        return true;
    }
};

bool Deeper(pugi::xml_node root, std::size_t limit) {
    DepthWalker walker(limit);
    root.traverse(walker);
    return walker.tooDeep;
}

}  // namespace

std::string_view LocalName(const pugi::xml_node& node) {
    const std::string_view name = node.name();
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The namespace an element's prefix (or the default) is bound to, looked up
// through its ancestors' xmlns attributes.
std::string_view NamespaceOf(const pugi::xml_node& node) {
    const std::string_view name = node.name();
    const std::size_t colon = name.find(':');
    const std::string attribute =
        colon == std::string_view::npos ? "xmlns" : "xmlns:" + std::string(name.substr(0, colon));
    for (pugi::xml_node at = node; at; at = at.parent()) {
        if (const pugi::xml_attribute bound = at.attribute(attribute.c_str())) {
            return bound.value();
        }
    }
    return {};
}

bool Is(const pugi::xml_node& node, std::string_view ns, std::string_view local) {
    return node.type() == pugi::node_element && LocalName(node) == local && NamespaceOf(node) == ns;
}

CallResult<pugi::xml_node> LoadLimited(pugi::xml_document& document, std::string_view body,
                                       std::string_view what) {
    if (body.size() > kMaxAnswerBytes) {
        return Fail(ErrorKind::BadAnswer, std::string(what) + " is larger than " +
                                              std::to_string(kMaxAnswerBytes / 1024) + " KiB");
    }
    // Refused before parsing: a document type is the only way to declare entities.
    if (body.find("<!DOCTYPE") != std::string_view::npos ||
        body.find("<!ENTITY") != std::string_view::npos) {
        return Fail(ErrorKind::BadAnswer,
                    std::string(what) + " declares a document type, which is refused");
    }
    const unsigned options = (pugi::parse_default | pugi::parse_doctype) & ~pugi::parse_pi;
    const pugi::xml_parse_result parsed =
        document.load_buffer(body.data(), body.size(), options, pugi::encoding_auto);
    if (!parsed) {
        return Fail(ErrorKind::BadAnswer, std::string(std::string(what) + " is not XML: ") +
                                              parsed.description() + " at byte " +
                                              std::to_string(parsed.offset));
    }
    for (const pugi::xml_node child : document.children()) {
        if (child.type() == pugi::node_doctype) {
            return Fail(ErrorKind::BadAnswer,
                        std::string(what) + " declares a document type, which is refused");
        }
    }
    const pugi::xml_node root = document.document_element();
    if (!root) {
        return Fail(ErrorKind::BadAnswer, std::string(what) + " holds no element");
    }
    if (Deeper(root, kMaxAnswerDepth)) {
        return Fail(ErrorKind::BadAnswer, std::string(what) + " nests elements deeper than " +
                                              std::to_string(kMaxAnswerDepth));
    }
    return root;
}

}  // namespace soapclient
