#include "soapclient/SafeXml.h"

#include <string>

namespace soapclient {
namespace {

// pugixml walks the tree without recursion, so a hostile nesting cannot
// grow the stack here. It also counts each element's attributes: a name
// look-up scans them, so thousands of them under many siblings would make
// reading quadratic.
struct ShapeWalker : pugi::xml_tree_walker {
    std::size_t limit;
    bool tooDeep = false;
    bool tooManyAttributes = false;
    explicit ShapeWalker(std::size_t maxDepth) : limit(maxDepth) {}
    bool for_each(pugi::xml_node& node) override {
        // depth() counts from 0 for the root's children.
        if (static_cast<std::size_t>(depth()) + 2 > limit) {
            tooDeep = true;
            return false;
        }
        return !(tooManyAttributes = TooManyAttributes(node));
    }
    static bool TooManyAttributes(const pugi::xml_node& node) {
        std::size_t count = 0;
        for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
            if (++count > kMaxAttributes) {
                return true;
            }
        }
        return false;
    }
};

struct StringWriter : pugi::xml_writer {
    std::string out;
    void write(const void* data, size_t size) override {
        out.append(static_cast<const char*>(data), size);
    }
};

}  // namespace

std::string SavedXml(const pugi::xml_document& document) {
    StringWriter writer;
    document.save(writer, "", pugi::format_raw, pugi::encoding_utf8);
    // Markup written raw holds no CR, so every one is in text or a value.
    std::string out;
    out.reserve(writer.out.size());
    for (const char c : writer.out) {
        if (c == '\r') {
            out += "&#13;";
        } else {
            out += c;
        }
    }
    return out;
}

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
    pugi::xml_node root = document.document_element();
    if (!root) {
        return Fail(ErrorKind::BadAnswer, std::string(what) + " holds no element");
    }
    ShapeWalker walker(kMaxAnswerDepth);
    walker.tooManyAttributes = ShapeWalker::TooManyAttributes(root);
    if (!walker.tooManyAttributes) {
        root.traverse(walker);
    }
    if (walker.tooDeep) {
        return Fail(ErrorKind::BadAnswer, std::string(what) + " nests elements deeper than " +
                                              std::to_string(kMaxAnswerDepth));
    }
    if (walker.tooManyAttributes) {
        return Fail(ErrorKind::BadAnswer, std::string(what) + " has an element with more than " +
                                              std::to_string(kMaxAttributes) + " attributes");
    }
    return root;
}

}  // namespace soapclient
