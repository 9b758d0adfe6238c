/*
 * Does the server's half of the protocol: reads posted calls, writes answers and faults, and
 * describes the service as a WSDL. ReadSoapRequest and ReadFormRequest both reduce a request to an
 * operation and a list of name and text pairs, which Arguments turns into typed values. FormAnswer
 * and SoapAnswer both let WriteResult fill an element and differ in how they show a missing
 * record. Values are read through soapclient's own functions, so both ends follow the same rules.
 * Targets and calls point into the registry, which must outlive them.
 */
#include "soapserver/Service.h"

#include <pugixml.hpp>

#include <set>

#include "soapclient/SafeXml.h"
#include "soapclient/Utf.h"
#include "soapclient/Wire.h"

namespace soapserver {
namespace {

using service::InvokeRegistry;
using service::PropertyInfo;
using service::TRemotable;
using service::TypeInfo;
using service::TypeKind;
using soapclient::ErrorKind;
using soapclient::Fail;

constexpr std::string_view kXsNs = "http://www.w3.org/2001/XMLSchema";
constexpr std::string_view kWsdlNs = "http://schemas.xmlsoap.org/wsdl/";
// The WSDL binds the prefix soap to this namespace, while the answers bind the same prefix to the
// envelope's namespace.
constexpr std::string_view kWsdlSoapNs = "http://schemas.xmlsoap.org/wsdl/soap/";

std::string Saved(const pugi::xml_document& document) {
    return soapclient::SavedXml(document);
}

void Declare(pugi::xml_document& document) {
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "utf-8";
}

// pugixml wants a NUL-terminated name, which a string_view need not be, hence the copy; pugixml
// then keeps its own. Nodes are light handles, so taking parent by value still changes the same
// document.
pugi::xml_node Child(pugi::xml_node parent, std::string_view name) {
    return parent.append_child(std::string(name).c_str());
}

void Attribute(pugi::xml_node node, std::string_view name, std::string_view value) {
    node.append_attribute(std::string(name).c_str()) = std::string(value).c_str();
}

// The XML name of a type: the built-in's schema name or the registered name.
std::string XmlName(const InvokeRegistry& registry, std::string_view ns, const TypeInfo& type) {
    if (type.kind != TypeKind::Class && type.kind != TypeKind::Array) {
        return std::string(type.name);
    }
    for (const service::RegisteredType* entry : registry.FindTypes(type.name, ns)) {
        if (entry->type == &type) {
            return entry->xmlTypeName;
        }
    }
    // An unregistered type falls back to its own name here, where the client's Reader::XmlName
    // reports an error.
    return std::string(type.name);
}

// ---- answers ----------------------------------------------------------------

void WriteRecord(const InvokeRegistry& registry, std::string_view ns, pugi::xml_node node,
                 const TRemotable& record);

// Writes one child per item, named as the client's ReadArray expects. A null item becomes an empty
// element marked xsi:nil, which the client reads back as a null record, so positions in the list
// are kept. The xsi prefix is declared further up, by FormAnswer or Envelope.
void WriteItems(const InvokeRegistry& registry, std::string_view ns, pugi::xml_node node,
                const TypeInfo& element, const std::vector<const TRemotable*>& items) {
    const std::string itemName = XmlName(registry, ns, element);
    for (const TRemotable* item : items) {
        pugi::xml_node child = Child(node, itemName);
        if (item == nullptr) {
            Attribute(child, "xsi:nil", "true");
        } else {
            WriteRecord(registry, ns, child, *item);
        }
    }
}

// Writes one child per property, in the order the registry lists them. Array properties go to
// WriteItems, which calls back here for its records, so the two walk down the object tree
// together.
void WriteRecord(const InvokeRegistry& registry, std::string_view ns, pugi::xml_node node,
                 const TRemotable& record) {
    for (const PropertyInfo& property : registry.Properties(record.RemotableType())) {
        pugi::xml_node child = Child(node, property.name);
        switch (property.type->kind) {
            case TypeKind::Text:
                child.text().set(
                    soapclient::ToUtf8(service::ReadProperty<service::Text>(record, property.name))
                        .c_str());
                break;
            case TypeKind::Integer:
                child.text().set(service::ReadProperty<service::Integer>(record, property.name));
                break;
            case TypeKind::Int64:
                // The cast picks pugixml's long long overload whichever built-in type Int64 is.
                child.text().set(static_cast<long long>(
                    service::ReadProperty<service::Int64>(record, property.name)));
                break;
            case TypeKind::Double:
                // Doubles take the form that ArgumentText gives the client's arguments, not
                // pugixml's own formatting.
                child.text().set(soapclient::ArgumentText(
                                     service::ReadProperty<service::Double>(record, property.name))
                                     .c_str());
                break;
            case TypeKind::Array: {
                std::vector<const TRemotable*> items;
                const void* array = property.constField(record);
                // The items are borrowed pointers, so the record must not change until WriteItems
                // returns. A null array ends the loop before size or at is called and is written
                // as an empty element.
                for (std::size_t i = 0; array != nullptr && i < property.type->array->size(array);
                     ++i) {
                    items.push_back(property.type->array->at(array, i));
                }
                WriteItems(registry, ns, child, *property.type->element, items);
                break;
            }
            case TypeKind::Class:
                break;
        }
    }
}

// Writes the result into `node` (already named); false for no value at all.
bool WriteResult(const InvokeRegistry& registry, std::string_view ns, pugi::xml_node node,
                 const TypeInfo& type, const Result& result) {
    // What is written follows the alternative the Result holds; type serves to find the item name
    // of a list. Only a null record counts as no value: an empty text or an empty list still
    // returns true.
    if (const auto* record = std::get_if<soapclient::Record>(&result)) {
        if (*record == nullptr) {
            return false;
        }
        WriteRecord(registry, ns, node, **record);
    } else if (const auto* records = std::get_if<soapclient::Records>(&result)) {
        std::vector<const TRemotable*> items;
        for (const auto& item : *records) {
            items.push_back(item.get());
        }
        WriteItems(registry, ns, node, *type.element, items);
    } else if (const auto* text = std::get_if<service::Text>(&result)) {
        node.text().set(soapclient::ToUtf8(*text).c_str());
    } else {
        std::visit(
            [&](const auto& value) {
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_arithmetic_v<T>) {
                    node.text().set(soapclient::ArgumentText(value).c_str());
                }
            },
            result);
    }
    return true;
}

// Returns the empty Body for the caller to fill; the caller then saves the document. The prefixes
// declared here serve everything below, including the xsi:nil that WriteItems sets.
pugi::xml_node Envelope(pugi::xml_document& document) {
    Declare(document);
    pugi::xml_node envelope = Child(document, "soap:Envelope");
    Attribute(envelope, "xmlns:soap", soapclient::kSoapEnvelopeNs);
    Attribute(envelope, "xmlns:xsi", soapclient::kXsiNs);
    Attribute(envelope, "xmlns:xsd", kXsNs);
    return Child(envelope, "soap:Body");
}

// ---- requests -----------------------------------------------------------------

CallResult<Argument> Parsed(const service::ParamInfo& param, std::string_view text) {
    // The client's reading of a value, through a one-element document.
    pugi::xml_document document;
    pugi::xml_node node = Child(document, param.name);
    // set stores the text as character data without parsing it, so an ampersand or an angle
    // bracket in a value comes back unchanged.
    node.text().set(std::string(text).c_str());
    // An empty registry and namespace are enough, because text and numbers are read without them.
    soapclient::CallResult<soapclient::Result> value =
        soapclient::ReadValue(InvokeRegistry{}, {}, *param.type, node);
    if (!value) {
        // ReadValue reports problems as BadAnswer. Here the text came from the caller of the
        // service, so the kind becomes BadArguments and the message is kept.
        return soapclient::Fail(ErrorKind::BadArguments, value.error().message);
    }
    return std::visit(
        [&](auto&& held) -> CallResult<Argument> {
            using T = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<T, soapclient::Record> ||
                          std::is_same_v<T, soapclient::Records>) {
                return soapclient::Fail(ErrorKind::BadArguments, "a record parameter");
            } else {
                return Argument(std::move(held));
            }
        },
        std::move(*value));
}

CallResult<IncomingCall> Arguments(const soapclient::Target& target,
                                   const std::vector<std::pair<std::string, std::string>>& given) {
    IncomingCall call{target, {}};
    // Goes by the operation's parameters and not by the order given, so the arguments line up with
    // params. Names must match exactly, unknown names are ignored and the last of several equal
    // names wins: for parameters a and b, the pairs b=2, a=1, b=3 give 1 and 3.
    for (const service::ParamInfo& param : target.operation->params) {
        const std::string* text = nullptr;
        for (const auto& [name, value] : given) {
            if (name == param.name) {
                text = &value;
            }
        }
        // A missing text is read as an empty string, in line with its minOccurs of 0 in the WSDL.
        // Parameters of other kinds must be given.
        if (text == nullptr && param.type->kind != TypeKind::Text) {
            return Fail(ErrorKind::BadArguments,
                        "parameter " + std::string(param.name) + " is missing");
        }
        CallResult<Argument> argument = Parsed(param, text != nullptr ? *text : std::string());
        if (!argument) {
            return fax::Unexpected(std::move(argument.error()));
        }
        call.arguments.push_back(std::move(*argument));
    }
    return call;
}

// ---- WSDL ---------------------------------------------------------------------

std::string Xs(const InvokeRegistry& registry, std::string_view ns, const TypeInfo& type) {
    // tns and s are prefixes that Wsdl declares on its root element, so the name has a meaning
    // inside that document only. The built-in int becomes s:int.
    return (type.kind == TypeKind::Class || type.kind == TypeKind::Array ? "tns:" : "s:") +
           XmlName(registry, ns, type);
}

void SchemaElement(pugi::xml_node sequence, const InvokeRegistry& registry, std::string_view ns,
                   std::string_view name, const TypeInfo& type) {
    pugi::xml_node element = Child(sequence, "s:element");
    // Numbers are required and everything else may be left out. The client's Absent makes the same
    // split for a missing result.
    const bool optional = type.kind != TypeKind::Integer && type.kind != TypeKind::Int64 &&
                          type.kind != TypeKind::Double;
    Attribute(element, "minOccurs", optional ? "0" : "1");
    Attribute(element, "maxOccurs", "1");
    Attribute(element, "name", name);
    Attribute(element, "type", Xs(registry, ns, type));
}

// Writes a complexType for a record or array type and for the types reachable from it, all as
// siblings under schema. A type enters done before its members are followed, so one that leads
// back to itself ends there.
void ComplexTypes(pugi::xml_node schema, const InvokeRegistry& registry, std::string_view ns,
                  const TypeInfo& type, std::set<const TypeInfo*>& done) {
    if ((type.kind != TypeKind::Class && type.kind != TypeKind::Array) ||
        !done.insert(&type).second) {
        return;
    }
    pugi::xml_node complex = Child(schema, "s:complexType");
    Attribute(complex, "name", XmlName(registry, ns, type));
    pugi::xml_node sequence = Child(complex, "s:sequence");
    if (type.kind == TypeKind::Array) {
        // The item's name and nillable have to agree with WriteItems, which names items through
        // XmlName and marks null ones with xsi:nil.
        pugi::xml_node element = Child(sequence, "s:element");
        Attribute(element, "minOccurs", "0");
        Attribute(element, "maxOccurs", "unbounded");
        Attribute(element, "name", XmlName(registry, ns, *type.element));
        Attribute(element, "nillable", "true");
        Attribute(element, "type", Xs(registry, ns, *type.element));
        ComplexTypes(schema, registry, ns, *type.element, done);
        return;
    }
    for (const PropertyInfo& property : type.properties) {
        SchemaElement(sequence, registry, ns, property.name, *property.type);
    }
    for (const PropertyInfo& property : type.properties) {
        ComplexTypes(schema, registry, ns, *property.type, done);
    }
}

}  // namespace

std::vector<soapclient::Target> ServedOperations(const InvokeRegistry& registry,
                                                 std::string_view ns) {
    std::vector<soapclient::Target> served;
    std::set<std::string_view> names;
    for (const service::RegisteredInterface* registered :
         registry.FindInterfaces(soapclient::kInterfaceName, ns)) {
        for (const service::OperationInfo& operation : registered->info->operations) {
            // When two registered interfaces offer an operation of the same name, the first one
            // found is kept and the later one is not served.
            if (names.insert(operation.name).second) {
                served.push_back({registered, &operation});
            }
        }
    }
    return served;
}

// Describes the service in document/literal style. The sections refer to each other by name: for
// an operation Foo, the port type points to the messages FooSoapIn and FooSoapOut, and these point
// to the schema elements Foo and FooResponse. Renaming one side alone breaks the link. The
// sections walk the same served list, so they agree on the operations and their order.
std::string Wsdl(const InvokeRegistry& registry, std::string_view ns, std::string_view location) {
    const std::vector<soapclient::Target> served = ServedOperations(registry, ns);
    pugi::xml_document document;
    Declare(document);
    pugi::xml_node definitions = Child(document, "wsdl:definitions");
    Attribute(definitions, "xmlns:s", kXsNs);
    Attribute(definitions, "xmlns:soap", kWsdlSoapNs);
    Attribute(definitions, "xmlns:tns", ns);
    Attribute(definitions, "xmlns:wsdl", kWsdlNs);
    Attribute(definitions, "targetNamespace", ns);

    pugi::xml_node schema = Child(Child(definitions, "wsdl:types"), "s:schema");
    // Qualified puts the parameter and result elements into ns. The client's requests place the
    // parameters there, and its SoapAnswer looks there for the result.
    Attribute(schema, "elementFormDefault", "qualified");
    Attribute(schema, "targetNamespace", ns);
    // Shared by all operations, so a type that two results use is defined once; a schema may not
    // define it twice.
    std::set<const TypeInfo*> done;
    for (const soapclient::Target& target : served) {
        const service::OperationInfo& operation = *target.operation;
        pugi::xml_node request = Child(schema, "s:element");
        Attribute(request, "name", operation.name);
        pugi::xml_node requestSequence = Child(Child(request, "s:complexType"), "s:sequence");
        for (const service::ParamInfo& param : operation.params) {
            SchemaElement(requestSequence, registry, ns, param.name, *param.type);
        }
        pugi::xml_node response = Child(schema, "s:element");
        Attribute(response, "name", std::string(operation.name) + "Response");
        SchemaElement(Child(Child(response, "s:complexType"), "s:sequence"), registry, ns,
                      std::string(operation.name) + "Result", *operation.result);
        // Results alone are followed. Parsed refuses record parameters, so the parameters need no
        // complex types.
        ComplexTypes(schema, registry, ns, *operation.result, done);
    }
    for (const soapclient::Target& target : served) {
        const std::string name(target.operation->name);
        for (const char* direction : {"SoapIn", "SoapOut"}) {
            pugi::xml_node message = Child(definitions, "wsdl:message");
            Attribute(message, "name", name + direction);
            pugi::xml_node part = Child(message, "wsdl:part");
            Attribute(part, "name", "parameters");
            Attribute(part, "element",
                      "tns:" + name + (std::string_view(direction) == "SoapIn" ? "" : "Response"));
        }
    }
    pugi::xml_node portType = Child(definitions, "wsdl:portType");
    Attribute(portType, "name", soapclient::kInterfaceName);
    for (const soapclient::Target& target : served) {
        const std::string name(target.operation->name);
        pugi::xml_node operation = Child(portType, "wsdl:operation");
        Attribute(operation, "name", name);
        Attribute(Child(operation, "wsdl:input"), "message", "tns:" + name + "SoapIn");
        Attribute(Child(operation, "wsdl:output"), "message", "tns:" + name + "SoapOut");
    }
    pugi::xml_node binding = Child(definitions, "wsdl:binding");
    Attribute(binding, "name", soapclient::kInterfaceName);
    Attribute(binding, "type", "tns:" + std::string(soapclient::kInterfaceName));
    pugi::xml_node soapBinding = Child(binding, "soap:binding");
    Attribute(soapBinding, "transport", "http://schemas.xmlsoap.org/soap/http");
    for (const soapclient::Target& target : served) {
        pugi::xml_node operation = Child(binding, "wsdl:operation");
        Attribute(operation, "name", target.operation->name);
        pugi::xml_node soapOperation = Child(operation, "soap:operation");
        // The client takes its SOAPAction header from the same registry function, which keeps the
        // header and the WSDL equal.
        Attribute(soapOperation, "soapAction",
                  registry.SoapAction(*target.registered, target.operation->name));
        Attribute(soapOperation, "style", "document");
        for (const char* direction : {"wsdl:input", "wsdl:output"}) {
            Attribute(Child(Child(operation, direction), "soap:body"), "use", "literal");
        }
    }
    pugi::xml_node serviceNode = Child(definitions, "wsdl:service");
    Attribute(serviceNode, "name", "WebService");
    pugi::xml_node port = Child(serviceNode, "wsdl:port");
    Attribute(port, "name", soapclient::kInterfaceName);
    Attribute(port, "binding", "tns:" + std::string(soapclient::kInterfaceName));
    Attribute(Child(port, "soap:address"), "location", location);
    return Saved(document);
}

// Takes the first element inside the SOAP body as the call and collects its children as name and
// text pairs for Arguments. Faulty XML or a faulty envelope gives BadArguments, while an element
// outside ns gives UnknownOperation, since operations are looked up under ns.
CallResult<IncomingCall> ReadSoapRequest(const InvokeRegistry& registry, std::string_view ns,
                                         std::string_view body) {
    pugi::xml_document document;
    CallResult<pugi::xml_node> root = soapclient::LoadLimited(document, body, "the request");
    if (!root) {
        return soapclient::Fail(ErrorKind::BadArguments, root.error().message);
    }
    if (!soapclient::Is(*root, soapclient::kSoapEnvelopeNs, "Envelope")) {
        return Fail(ErrorKind::BadArguments, "the request is not a SOAP 1.1 envelope");
    }
    pugi::xml_node call;
    bool bodySeen = false;
    // The loop goes on after the body is found, so that a second one is noticed. Other children,
    // such as a SOAP header, are passed over.
    for (pugi::xml_node child = root->first_child(); child; child = child.next_sibling()) {
        if (soapclient::Is(child, soapclient::kSoapEnvelopeNs, "Body")) {
            if (bodySeen) {
                return Fail(ErrorKind::BadArguments, "the request has more than one body");
            }
            bodySeen = true;
            for (pugi::xml_node inner = child.first_child(); inner && !call;
                 inner = inner.next_sibling()) {
                if (inner.type() == pugi::node_element) {
                    call = inner;
                }
            }
        }
    }
    if (!call) {
        return Fail(ErrorKind::BadArguments, "the request's body holds no operation");
    }
    if (soapclient::NamespaceOf(call) != ns) {
        return Fail(ErrorKind::UnknownOperation,
                    "the operation's element is not in " + std::string(ns));
    }
    CallResult<soapclient::Target> target =
        soapclient::FindOperation(registry, ns, soapclient::LocalName(call));
    if (!target) {
        return fax::Unexpected(std::move(target.error()));
    }
    std::vector<std::pair<std::string, std::string>> given;
    for (pugi::xml_node child = call.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element) {
            // The local name is stored, so parameters match whatever prefix the sender uses.
            given.emplace_back(std::string(soapclient::LocalName(child)), child.text().get());
        }
    }
    return Arguments(*target, given);
}

// The operation's name comes from the caller and not from the posted fields. No form decoding
// happens here, so the fields must arrive already decoded.
CallResult<IncomingCall> ReadFormRequest(
    const InvokeRegistry& registry, std::string_view ns, std::string_view operation,
    const std::vector<std::pair<std::string, std::string>>& fields) {
    CallResult<soapclient::Target> target = soapclient::FindOperation(registry, ns, operation);
    if (!target) {
        return fax::Unexpected(std::move(target.error()));
    }
    return Arguments(*target, fields);
}

// The root is named after the result type and not the operation, since that is the name the
// client's FormAnswer compares. Without a value the root stays, as a document needs one, and is
// marked nil; the client reads that back as a null record.
std::string FormAnswer(const InvokeRegistry& registry, std::string_view ns,
                       const service::OperationInfo& operation, const Result& result) {
    pugi::xml_document document;
    Declare(document);
    pugi::xml_node root = Child(document, XmlName(registry, ns, *operation.result));
    Attribute(root, "xmlns:xsi", soapclient::kXsiNs);
    Attribute(root, "xmlns:xsd", kXsNs);
    Attribute(root, "xmlns", ns);
    if (!WriteResult(registry, ns, root, *operation.result, result)) {
        Attribute(root, "xsi:nil", "true");
    }
    return Saved(document);
}

std::string SoapAnswer(const InvokeRegistry& registry, std::string_view ns,
                       const service::OperationInfo& operation, const Result& result) {
    pugi::xml_document document;
    pugi::xml_node response = Child(Envelope(document), std::string(operation.name) + "Response");
    Attribute(response, "xmlns", ns);
    pugi::xml_node resultNode = Child(response, std::string(operation.name) + "Result");
    // WriteResult needs a node to fill, so the element is made first and taken out again when
    // there was no value. The client's Absent then supplies the null record.
    if (!WriteResult(registry, ns, resultNode, *operation.result, result)) {
        response.remove_child(resultNode);
    }
    return Saved(document);
}

std::string SoapFault(std::string_view faultCode, std::string_view faultString) {
    pugi::xml_document document;
    pugi::xml_node fault = Child(Envelope(document), "soap:Fault");
    // These children have no prefix, and no default namespace is declared above them, so they
    // belong to no namespace, as SOAP 1.1 has it. Setting xmlns on an ancestor, as SoapAnswer does
    // on its response element, would change that.
    Child(fault, "faultcode").text().set(std::string(faultCode).c_str());
    Child(fault, "faultstring").text().set(std::string(faultString).c_str());
    Child(fault, "detail");
    return Saved(document);
}

}  // namespace soapserver
