#pragma once
// The SOAP runtime's registries as far as the contract descriptions need them:
// remotable records, invokable interfaces, their type descriptions and the
// table in which start-up registers them.
//
// Names and namespaces are UTF-8 (in practice ASCII) std::string_view, the
// same type the program's settings hold the service namespace in; only the
// values the service exchanges (text properties, text parameters) are UTF-16.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace service {

// Declared before the value types: GCC's -Wshadow takes an enumerator named
// like a type of the enclosing namespace declared earlier for a shadow.
enum class TypeKind {
    Text,     ///< UTF-16 text, service::Text
    Integer,  ///< 32-bit signed integer
    Int64,    ///< 64-bit signed integer
    Double,   ///< 64-bit floating point
    Class,    ///< a TRemotable record, held by reference
    Array,    ///< a growable array of references to records
};

/// The value types of the service, named as the contract names them.
using Text = std::u16string;
using Integer = std::int32_t;
using Int64 = std::int64_t;
using Double = double;

struct TypeInfo;

/// Base of every record the service exchanges. Records are destroyed through
/// this base, and each one can name its own type description, which is how
/// a property is found by name on an object of unknown class.
class TRemotable {
  public:
    TRemotable() = default;
    virtual ~TRemotable();

    /// The description of the object's declared record class.
    virtual const TypeInfo& RemotableType() const = 0;

  protected:
    // Copying only as part of a derived record, never sliced to the base.
    TRemotable(const TRemotable&) = default;
    TRemotable(TRemotable&&) = default;
    TRemotable& operator=(const TRemotable&) = default;
    TRemotable& operator=(TRemotable&&) = default;
};

/// Base of the record class Self, whose static StaticType() describes it.
template <class Self>
class Record : public TRemotable {
  public:
    const TypeInfo& RemotableType() const override { return Self::StaticType(); }
};

/// Base of every invokable interface description.
class IInvokable {
  public:
    virtual ~IInvokable();

  protected:
    IInvokable() = default;
    IInvokable(const IInvokable&) = default;
    IInvokable& operator=(const IInvokable&) = default;
};

/// One property of a record class: its name, its type and the way to its field.
struct PropertyInfo {
    std::string_view name;
    const TypeInfo* type;
    const std::type_info* cppType;  ///< C++ type of the field, checked on access
    /// Address of the field in `object`; nullptr when `object` is not of the
    /// declaring class.
    void* (*field)(TRemotable& object);
    const void* (*constField)(const TRemotable& object);
};

/// How to reach the items of a C++ array object (a vector of owned records)
/// without knowing its C++ type.
struct ArrayAccess {
    std::size_t (*size)(const void* array);
    /// The item at `index` (< size), or nullptr for an empty slot.
    const TRemotable* (*at)(const void* array, std::size_t index);
    /// Appends `item` (nullptr for an empty slot); throws PropertyTypeError
    /// when it is not of the element class.
    void (*append)(void* array, std::unique_ptr<TRemotable> item);
};

/// A type description: a built-in value type, a record class or an array type.
struct TypeInfo {
    TypeKind kind;
    std::string_view name;              ///< XML Schema name for built-ins, else the declared name
    std::string_view unit;              ///< declaring unit ("webservice"); empty for built-ins
    const TypeInfo* element = nullptr;  ///< Array: the element class
    std::span<const PropertyInfo> properties{};  ///< Class: in declared order
    /// Class: a new record with every property empty; nullptr for other kinds.
    std::unique_ptr<TRemotable> (*create)() = nullptr;
    /// Array: access to the items of a C++ array of this type; else nullptr.
    const ArrayAccess* array = nullptr;
};

inline constexpr TypeInfo kTextType{TypeKind::Text, "string", {}};
inline constexpr TypeInfo kIntegerType{TypeKind::Integer, "int", {}};
inline constexpr TypeInfo kInt64Type{TypeKind::Int64, "long", {}};
inline constexpr TypeInfo kDoubleType{TypeKind::Double, "double", {}};

/// The built-in description of a C++ value type; nullptr for any other type.
template <class T>
inline constexpr const TypeInfo* kBuiltinType = nullptr;
template <>
inline constexpr const TypeInfo* kBuiltinType<Text> = &kTextType;
template <>
inline constexpr const TypeInfo* kBuiltinType<Integer> = &kIntegerType;
template <>
inline constexpr const TypeInfo* kBuiltinType<Int64> = &kInt64Type;
template <>
inline constexpr const TypeInfo* kBuiltinType<Double> = &kDoubleType;

/// One input parameter of an operation; parameters are passed by value and
/// never written back.
struct ParamInfo {
    std::string_view name;  ///< also the parameter's XML element name
    const TypeInfo* type;
};

struct OperationInfo {
    std::string_view name;
    std::span<const ParamInfo> params;  ///< in declared order
    const TypeInfo* result;
};

/// The type description of an invokable interface.
struct InterfaceInfo {
    std::string_view name;
    std::string_view guid;  ///< "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
    std::string_view unit;
    std::span<const OperationInfo> operations;  ///< in declared order

    /// The operation named exactly `operationName` (case matters), or nullptr.
    const OperationInfo* FindOperation(std::string_view operationName) const;
};

/// How a record class is serialized when the same object is referenced twice.
enum class MultiRefOption { Default, MultiRef, NoMultiRef };

/// A registration that cannot be made: the same description registered twice,
/// the wrong kind of type, or a SOAP action for an interface not registered.
class RegistrationError : public std::logic_error {
  public:
    using std::logic_error::logic_error;
};

/// A name that is not there: an unknown property of a class, an unknown
/// operation of an interface, the properties of a class not registered.
class UnknownNameError : public std::out_of_range {
  public:
    using std::out_of_range::out_of_range;
};

/// A property accessed as a C++ type other than its own.
class PropertyTypeError : public std::invalid_argument {
  public:
    using std::invalid_argument::invalid_argument;
};

struct RegisteredInterface {
    const InterfaceInfo* info;
    std::string ns;
    std::string wsdlEncoding;
    std::string documentation;
    std::string externalName;
    std::optional<std::string> soapActionTemplate;  ///< set by RegisterDefaultSoapAction
};

struct RegisteredType {
    const TypeInfo* type;
    std::string ns;
    std::string xmlTypeName;
    std::string externalName;
    bool isScalar = false;                              ///< classes only
    MultiRefOption multiRef = MultiRefOption::Default;  ///< classes only
};

/// The invokable-interface registry and the remotable-type registry in one
/// table. Registrations are kept in the order they are made and are never
/// removed; references handed out stay valid for the registry's lifetime.
///
/// Duplicates: two different descriptions may share an interface name and
/// identifier, or an XML type name in one namespace (the full and the reduced
/// WebServiceSoap, and their two RegistryInfo classes, do). Both are kept, and
/// the look-ups by name return every match in registration order; each
/// description's `unit` tells them apart. Registering the very same
/// description object a second time is an error and changes nothing.
class InvokeRegistry {
  public:
    /// Registers an interface under `ns`. Throws RegistrationError when
    /// `info` is already registered.
    void RegisterInterface(const InterfaceInfo& info, std::string_view ns,
                           std::string_view wsdlEncoding, std::string_view documentation = {},
                           std::string_view externalName = {});

    /// Sets the SOAP action template of a registered interface; each
    /// "%operationName%" in it stands for the operation's name. Throws
    /// RegistrationError when `info` is not registered or already has one.
    void RegisterDefaultSoapAction(const InterfaceInfo& info, std::string_view actionTemplate);

    /// Registers a record class. Throws RegistrationError when `cls` is not a
    /// class or is already registered.
    void RegisterClass(const TypeInfo& cls, std::string_view ns, std::string_view xmlTypeName,
                       std::string_view externalName = {}, bool isScalar = false,
                       MultiRefOption multiRef = MultiRefOption::Default);

    /// Registers a type that is not a class (an array type). Throws
    /// RegistrationError when `type` is a class or is already registered.
    void RegisterNonClassType(const TypeInfo& type, std::string_view ns,
                              std::string_view xmlTypeName, std::string_view externalName = {});

    /// Every interface registered as `name` under `ns`, in registration order.
    std::vector<const RegisteredInterface*> FindInterfaces(std::string_view name,
                                                           std::string_view ns) const;

    /// The SOAP action of `operationName` in `registered`: its template with
    /// every "%operationName%" replaced, or empty when none was registered.
    /// Throws UnknownNameError when the interface has no such operation.
    std::string SoapAction(const RegisteredInterface& registered,
                           std::string_view operationName) const;

    /// Every type registered with XML type name `xmlTypeName` under `ns`, in
    /// registration order.
    std::vector<const RegisteredType*> FindTypes(std::string_view xmlTypeName,
                                                 std::string_view ns) const;

    /// The property table of a registered class, in declared order. Throws
    /// UnknownNameError when `cls` is not registered as a class.
    std::span<const PropertyInfo> Properties(const TypeInfo& cls) const;

  private:
    // deque: appending keeps the addresses handed out by the look-ups valid.
    std::deque<RegisteredInterface> interfaces_;
    std::deque<RegisteredType> types_;
};

/// The program's registry, created on first use and kept until exit.
InvokeRegistry& Registry();

/// The property `name` of class `cls`, or nullptr.
const PropertyInfo* FindProperty(const TypeInfo& cls, std::string_view name);

namespace detail {
// Throws UnknownNameError or PropertyTypeError; never returns nullptr.
const void* PropertyField(const TRemotable& object, std::string_view name,
                          const std::type_info& requested, const TypeInfo* requestedType);
void* PropertyField(TRemotable& object, std::string_view name, const std::type_info& requested,
                    const TypeInfo* requestedType);
}  // namespace detail

/// The property `name` of `object`, which must be of C++ type T. Throws
/// UnknownNameError naming the class and the property when the class has no
/// such property, PropertyTypeError when the property is not a T.
template <class T>
const T& ReadProperty(const TRemotable& object, std::string_view name) {
    return *static_cast<const T*>(detail::PropertyField(object, name, typeid(T), kBuiltinType<T>));
}

/// Stores `value` in the property `name` of `object`; throws as ReadProperty.
template <class T>
void WriteProperty(TRemotable& object, std::string_view name, T value) {
    *static_cast<T*>(detail::PropertyField(object, name, typeid(T), kBuiltinType<T>)) =
        std::move(value);
}

/// Builds the table row of the data member `Member` of a record class.
template <auto Member>
constexpr PropertyInfo MakeProperty(std::string_view name, const TypeInfo* type);

/// The C++ result type of an operation returning T: records come back owned.
template <class T>
using ResultOf = std::conditional_t<std::is_base_of_v<TRemotable, T>, std::unique_ptr<T>, T>;

/// The C++ parameter type of an input-only parameter of type T.
template <class T>
using ParamOf = std::conditional_t<std::is_scalar_v<T>, T, const T&>;

namespace detail {
template <auto Member>
struct FieldAccess;

template <class C, class F, F C::*Member>
struct FieldAccess<Member> {
    using Field = F;
    static void* Get(TRemotable& object) {
        auto* record = dynamic_cast<C*>(&object);
        return record != nullptr ? &(record->*Member) : nullptr;
    }
    static const void* GetConst(const TRemotable& object) {
        const auto* record = dynamic_cast<const C*>(&object);
        return record != nullptr ? &(record->*Member) : nullptr;
    }
};
}  // namespace detail

template <auto Member>
constexpr PropertyInfo MakeProperty(std::string_view name, const TypeInfo* type) {
    using Access = detail::FieldAccess<Member>;
    return PropertyInfo{name, type, &typeid(typename Access::Field), &Access::Get,
                        &Access::GetConst};
}

}  // namespace service
