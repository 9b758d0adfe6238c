/*
 * Records which interface and type descriptions are registered under which namespace, and answers
 * look-ups by searching those lists from the front. Registration tells descriptions apart by
 * address, while look-ups by name compare text and can return several entries. An interface has to
 * be registered before its SOAP action is set. Access to a record's property by name takes another
 * path, which needs no registration: the object supplies its own description, the property is
 * found there, its C++ type is checked, and only then is the field's address handed out.
 */
#include "service/InvokeRegistry.h"

#include <algorithm>

namespace service {

// Defined out of line so that, on ABIs with key functions, the vtable and the type information
// that the property accessors' dynamic_cast needs are emitted here once.
TRemotable::~TRemotable() = default;
IInvokable::~IInvokable() = default;

namespace {

constexpr std::string_view kOperationPlaceholder = "%operationName%";

// "WebServiceSoap of unit webservice": the name alone is ambiguous between units.
std::string Qualified(std::string_view kindWord, std::string_view name, std::string_view unit) {
    std::string text;
    text.append(kindWord).append(" ").append(name);
    // Built-in types have no unit, so kTextType under the word "type" reads just "type string".
    if (!unit.empty()) {
        text.append(" of unit ").append(unit);
    }
    return text;
}

std::string Qualified(std::string_view kindWord, const TypeInfo& type) {
    return Qualified(kindWord, type.name, type.unit);
}

std::string Qualified(const InterfaceInfo& info) {
    return Qualified("interface", info.name, info.unit);
}

// Copies the text between hits and continues after each one, so inserted text is never searched
// again, even if it contains `from`. For "urn:%operationName%" the hit is at 4 and pos becomes 4 +
// 15 = 19, the text's length, where substr still validly gives an empty tail. `from` must not be
// empty: pos would then never advance and the loop would not end.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t pos = 0;
    for (std::size_t hit = text.find(from); hit != std::string_view::npos;
         hit = text.find(from, pos)) {
        out.append(text.substr(pos, hit - pos)).append(to);
        pos = hit + from.size();
    }
    out.append(text.substr(pos));
    return out;
}

// Shared by both PropertyField overloads. `requested` decides whether access is allowed;
// `requestedType` only supplies a readable name for the error and is null when T is not a built-in
// value type.
const PropertyInfo& CheckedProperty(const TRemotable& object, std::string_view name,
                                    const std::type_info& requested,
                                    const TypeInfo* requestedType) {
    const TypeInfo& cls = object.RemotableType();
    const PropertyInfo* property = FindProperty(cls, name);
    if (property == nullptr) {
        throw UnknownNameError(Qualified("class", cls) + " has no property \"" + std::string(name) +
                               "\"");
    }
    // The types must match exactly, with no widening: an Integer property requested as Int64
    // throws. The callers cast the resulting void pointer straight to T, so this comparison is
    // what makes that cast valid.
    if (*property->cppType != requested) {
        throw PropertyTypeError("property \"" + std::string(name) + "\" of " +
                                Qualified("class", cls) + " is " +
                                std::string(property->type->name) + ", not " +
                                (requestedType != nullptr ? std::string(requestedType->name)
                                                          : "the requested C++ type"));
    }
    return *property;
}

// Reached when a property's accessor returns null, meaning its dynamic_cast failed:
// RemotableType() gave a description whose field belongs to a class the object is not.
[[noreturn]] void ThrowForeignObject(const TRemotable& object) {
    throw std::logic_error(Qualified("class", object.RemotableType()) +
                           " describes an object of another class");
}

}  // namespace

const OperationInfo* InterfaceInfo::FindOperation(std::string_view operationName) const {
    auto it = std::ranges::find(operations, operationName, &OperationInfo::name);
    return it != operations.end() ? &*it : nullptr;
}

void InvokeRegistry::RegisterInterface(const InterfaceInfo& info, std::string_view ns,
                                       std::string_view wsdlEncoding,
                                       std::string_view documentation,
                                       std::string_view externalName) {
    // Compares addresses, not names, so two descriptions with the same name are both accepted.
    // Checking before the append leaves the list untouched when this throws.
    if (std::ranges::find(interfaces_, &info, &RegisteredInterface::info) != interfaces_.end()) {
        throw RegistrationError(Qualified(info) + " is already registered");
    }
    // The strings are copied but the description is kept by pointer, so `info` must outlive the
    // registry. The nullopt marks that no SOAP action has been set yet.
    interfaces_.push_back(RegisteredInterface{&info, std::string(ns), std::string(wsdlEncoding),
                                              std::string(documentation), std::string(externalName),
                                              std::nullopt});
}

void InvokeRegistry::RegisterDefaultSoapAction(const InterfaceInfo& info,
                                               std::string_view actionTemplate) {
    auto it = std::ranges::find(interfaces_, &info, &RegisteredInterface::info);
    if (it == interfaces_.end()) {
        throw RegistrationError(Qualified(info) +
                                " is not registered; register it before its SOAP action");
    }
    // Tests for presence, not content: an empty template also counts as set, and a second call is
    // refused after it.
    if (it->soapActionTemplate.has_value()) {
        throw RegistrationError(Qualified(info) + " already has a default SOAP action");
    }
    it->soapActionTemplate = std::string(actionTemplate);
}

void InvokeRegistry::RegisterClass(const TypeInfo& cls, std::string_view ns,
                                   std::string_view xmlTypeName, std::string_view externalName,
                                   bool isScalar, MultiRefOption multiRef) {
    // Only the class path stores isScalar and multiRef, so other kinds are turned away before the
    // duplicate check.
    if (cls.kind != TypeKind::Class) {
        throw RegistrationError(Qualified("type", cls) +
                                " is not a record class; register it as a non-class type");
    }
    if (std::ranges::find(types_, &cls, &RegisteredType::type) != types_.end()) {
        throw RegistrationError(Qualified("class", cls) + " is already registered");
    }
    types_.push_back(RegisteredType{&cls, std::string(ns), std::string(xmlTypeName),
                                    std::string(externalName), isScalar, multiRef});
}

void InvokeRegistry::RegisterNonClassType(const TypeInfo& type, std::string_view ns,
                                          std::string_view xmlTypeName,
                                          std::string_view externalName) {
    if (type.kind == TypeKind::Class) {
        throw RegistrationError(Qualified("type", type) +
                                " is a record class; register it as a class");
    }
    if (std::ranges::find(types_, &type, &RegisteredType::type) != types_.end()) {
        throw RegistrationError(Qualified("type", type) + " is already registered");
    }
    // isScalar and multiRef keep their member defaults, false and Default.
    types_.push_back(RegisteredType{&type, std::string(ns), std::string(xmlTypeName),
                                    std::string(externalName)});
}

// Both name and namespace must match exactly, including case; no match gives an empty vector. The
// pointers refer to the live entries, so a SOAP action set later is visible through them.
std::vector<const RegisteredInterface*> InvokeRegistry::FindInterfaces(std::string_view name,
                                                                       std::string_view ns) const {
    std::vector<const RegisteredInterface*> found;
    for (const RegisteredInterface& entry : interfaces_) {
        if (entry.info->name == name && entry.ns == ns) {
            found.push_back(&entry);
        }
    }
    return found;
}

std::string InvokeRegistry::SoapAction(const RegisteredInterface& registered,
                                       std::string_view operationName) const {
    // The operation is looked up before the template, so an unknown name throws even for an
    // interface that has no SOAP action.
    const OperationInfo* operation = registered.info->FindOperation(operationName);
    if (operation == nullptr) {
        throw UnknownNameError(Qualified(*registered.info) + " has no operation \"" +
                               std::string(operationName) + "\"");
    }
    if (!registered.soapActionTemplate.has_value()) {
        return {};
    }
    return ReplaceAll(*registered.soapActionTemplate, kOperationPlaceholder, operation->name);
}

std::vector<const RegisteredType*> InvokeRegistry::FindTypes(std::string_view xmlTypeName,
                                                             std::string_view ns) const {
    std::vector<const RegisteredType*> found;
    for (const RegisteredType& entry : types_) {
        if (entry.xmlTypeName == xmlTypeName && entry.ns == ns) {
            found.push_back(&entry);
        }
    }
    return found;
}

std::span<const PropertyInfo> InvokeRegistry::Properties(const TypeInfo& cls) const {
    // Both tests are needed: a registered array type is in types_ too, but has no property table
    // to offer.
    if (cls.kind != TypeKind::Class ||
        std::ranges::find(types_, &cls, &RegisteredType::type) == types_.end()) {
        throw UnknownNameError(Qualified("class", cls) + " is not registered");
    }
    return cls.properties;
}

InvokeRegistry& Registry() {
    // The language guarantees that this construction happens once even if several threads get here
    // first; the guarantee does not extend to later calls on the registry.
    static InvokeRegistry registry;
    return registry;
}

// Searches the description's own table and returns a pointer into it, valid as long as that table.
// A description without properties, such as a built-in or array type, gives nullptr.
const PropertyInfo* FindProperty(const TypeInfo& cls, std::string_view name) {
    auto it = std::ranges::find(cls.properties, name, &PropertyInfo::name);
    return it != cls.properties.end() ? &*it : nullptr;
}

namespace detail {

const void* PropertyField(const TRemotable& object, std::string_view name,
                          const std::type_info& requested, const TypeInfo* requestedType) {
    const void* field = CheckedProperty(object, name, requested, requestedType).constField(object);
    // ReadProperty dereferences the result without a test of its own, so a null address has to end
    // in an exception here.
    if (field == nullptr) {
        ThrowForeignObject(object);
    }
    return field;
}

void* PropertyField(TRemotable& object, std::string_view name, const std::type_info& requested,
                    const TypeInfo* requestedType) {
    // Uses the accessor for mutable objects, so WriteProperty gets a writable address without
    // casting const away.
    void* field = CheckedProperty(object, name, requested, requestedType).field(object);
    if (field == nullptr) {
        ThrowForeignObject(object);
    }
    return field;
}

}  // namespace detail

}  // namespace service
