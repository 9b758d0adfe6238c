#pragma once
// Description tables built from the C++ declarations themselves. An
// operation's row names a member function of its interface and adds only the
// wire names; parameter and result types come from the function's signature
// and a property's type from its data member, so a table cannot disagree with
// the code it describes. Everything here runs at compile time; a row that
// does not fit its declaration stops the build.

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "service/InvokeRegistry.h"

namespace service {

/// The description of a built-in value type as a static `type` reference.
/// Other types have no `type`: naming one where a value type is required
/// stops the build. Each unit extends this with its own record and array
/// types (see webservice.cpp).
template <class T>
struct BuiltinDescription {};
template <>
struct BuiltinDescription<Text> {
    static constexpr const TypeInfo& type = kTextType;
};
template <>
struct BuiltinDescription<Integer> {
    static constexpr const TypeInfo& type = kIntegerType;
};
template <>
struct BuiltinDescription<Int64> {
    static constexpr const TypeInfo& type = kInt64Type;
};
template <>
struct BuiltinDescription<Double> {
    static constexpr const TypeInfo& type = kDoubleType;
};

/// Base of a unit's description of one of its record or array types:
/// `template <> struct Description<Report> : Describes<kReport> {};`.
template <const TypeInfo& Type>
struct Describes {
    static constexpr const TypeInfo& type = Type;
};

namespace detail {

// The unqualified name of the member `Member` points to, read from the
// compiler's own spelling of this function ("[with auto Member = &X::name; ...]"
// in GCC, "[Member = &X::name]" in Clang); empty where it cannot be read.
template <auto Member>
consteval std::string_view MemberName() {
    const std::string_view text = __PRETTY_FUNCTION__;
    const std::size_t open = text.find('[');
    const std::size_t amp = text.find('&', open == std::string_view::npos ? 0 : open);
    if (open == std::string_view::npos || amp == std::string_view::npos) {
        return {};
    }
    const std::string_view qualified = text.substr(amp, text.find_first_of(";]", amp) - amp);
    const std::size_t colons = qualified.rfind("::");
    return colons == std::string_view::npos ? std::string_view{} : qualified.substr(colons + 2);
}

// Fails constant evaluation (so the build) when the wire name of a row is not
// the name of the member it stands for. Compilers whose spelling is not
// understood skip the check.
template <auto Member>
consteval void CheckMemberName(std::string_view name) {
    const std::string_view declared = MemberName<Member>();
    if (!declared.empty() && declared != name) {
        throw "a row's name differs from the name of the member it describes";
    }
}

template <class Method>
struct Signature;

template <class R, class C, class... Args>
struct Signature<R (C::*)(Args...)> {
    using Result = R;
    using Params = std::tuple<std::remove_cvref_t<Args>...>;
    static constexpr std::size_t kArity = sizeof...(Args);
    // Text by const reference, numbers by value, records back owned.
    static constexpr bool kConventional =
        (std::is_same_v<Args, ParamOf<std::remove_cvref_t<Args>>> && ...);
};

template <class R>
struct Unowned {
    using Type = R;
};
template <class R>
struct Unowned<std::unique_ptr<R>> {
    using Type = R;
};

template <class Field>
struct FieldOf;
template <class C, class F>
struct FieldOf<F C::*> {
    using Type = F;
};

template <class... Params, std::size_t... I>
consteval std::array<ParamInfo, sizeof...(Params)> ParamTable(
    const std::tuple<Params...>*, const std::string_view (&names)[sizeof...(Params)],
    std::index_sequence<I...>) {
    return {ParamInfo{names[I], &BuiltinDescription<Params>::type}...};
}

}  // namespace detail

/// The contract type (record or value) an operation declared as `Method`
/// returns: a record's unique_ptr stands for the record.
template <auto Method>
using OperationResult =
    typename detail::Unowned<typename detail::Signature<decltype(Method)>::Result>::Type;

/// One operation as its table row holds it: the member function it describes
/// (a template argument), its wire name and its parameters in declared order.
template <auto Method, std::size_t N>
struct OperationRow {
    std::string_view name;
    std::array<ParamInfo, N> params;
};

/// The row of the operation declared as `Method`, named `name` on the wire,
/// with one wire name per parameter, in order.
template <auto Method, std::size_t N>
consteval OperationRow<Method, N> Operation(std::string_view name,
                                            const std::string_view (&paramNames)[N]) {
    using Sig = detail::Signature<decltype(Method)>;
    static_assert(N == Sig::kArity, "one parameter name for each parameter of the declaration");
    static_assert(Sig::kConventional,
                  "parameters are text by const reference and numbers by value");
    static_assert(std::is_same_v<typename Sig::Result, ResultOf<OperationResult<Method>>>,
                  "records come back as unique_ptr, values as values");
    detail::CheckMemberName<Method>(name);
    return {name, detail::ParamTable(static_cast<const typename Sig::Params*>(nullptr), paramNames,
                                     std::make_index_sequence<N>{})};
}

/// The row for the operation declared as `Method`, taken from the row that
/// `rows` (another interface's table) holds for `Listed`: the same wire names
/// for a member function of the same parameters, `Method`'s own result. By
/// default `Listed` is `Method` itself, an operation both interfaces share.
/// The build stops when `rows` has no row for `Listed`.
template <auto Method, auto Listed = Method, class... Rows>
consteval OperationRow<Method, detail::Signature<decltype(Method)>::kArity> RowOf(
    const std::tuple<Rows...>& rows) {
    using Sig = detail::Signature<decltype(Method)>;
    using ListedSig = detail::Signature<decltype(Listed)>;
    static_assert(std::is_same_v<typename Sig::Params, typename ListedSig::Params>,
                  "a reused row needs the same parameter types");
    static_assert(Sig::kConventional,
                  "parameters are text by const reference and numbers by value");
    const auto& listed = std::get<OperationRow<Listed, ListedSig::kArity>>(rows);
    detail::CheckMemberName<Method>(listed.name);
    return {listed.name, listed.params};
}

/// The operation table of an interface from its rows, in their order.
/// `Describe<T>::type` is the description of the result type T.
template <template <class> class Describe, auto... Methods, std::size_t... N>
consteval std::array<OperationInfo, sizeof...(Methods)> Operations(
    const std::tuple<OperationRow<Methods, N>...>& rows) {
    return std::apply(
        [](const OperationRow<Methods, N>&... row) {
            return std::array<OperationInfo, sizeof...(Methods)>{
                OperationInfo{row.name, row.params, &Describe<OperationResult<Methods>>::type}...};
        },
        rows);
}

namespace detail {
template <class Array>
struct ArrayOps;
template <class E>
struct ArrayOps<std::vector<std::unique_ptr<E>>> {
    using Array = std::vector<std::unique_ptr<E>>;
    static std::size_t Size(const void* array) { return static_cast<const Array*>(array)->size(); }
    static const TRemotable* At(const void* array, std::size_t index) {
        return (*static_cast<const Array*>(array))[index].get();
    }
    static void Append(void* array, std::unique_ptr<TRemotable> item) {
        auto& items = *static_cast<Array*>(array);
        if (item == nullptr) {
            items.emplace_back();
            return;
        }
        auto* typed = dynamic_cast<E*>(item.get());
        if (typed == nullptr) {
            throw PropertyTypeError("an item of another class cannot go into an array of " +
                                    std::string(E::StaticType().name));
        }
        (void)item.release();
        items.emplace_back(typed);
    }
    static constexpr ArrayAccess kAccess{&Size, &At, &Append};
};

template <class Record>
std::unique_ptr<TRemotable> Create() {
    return std::make_unique<Record>();
}
}  // namespace detail

/// The description of the record class `Record` (which derives from
/// TRemotable and is default-constructible).
template <class Record, std::size_t N>
consteval TypeInfo RecordType(std::string_view name, std::string_view unit,
                              const std::array<PropertyInfo, N>& properties) {
    static_assert(std::is_base_of_v<TRemotable, Record>);
    return TypeInfo{TypeKind::Class,         name,   unit, nullptr, properties,
                    &detail::Create<Record>, nullptr};
}

/// The description of the array type `Array` (a vector of owned records)
/// whose element class is described by `element`.
template <class Array>
consteval TypeInfo ArrayType(std::string_view name, std::string_view unit,
                             const TypeInfo& element) {
    return TypeInfo{
        TypeKind::Array, name, unit, &element, {}, nullptr, &detail::ArrayOps<Array>::kAccess};
}

/// One property of a record: the data member it describes and its wire name.
template <auto Member>
struct FieldRow {
    std::string_view name;
};

/// The row of the data member `Member`, named `name` on the wire.
template <auto Member>
consteval FieldRow<Member> Field(std::string_view name) {
    detail::CheckMemberName<Member>(name);
    return {name};
}

/// The property table of a record from its rows, in their order; each
/// property's type is `Describe<FieldType>::type`.
template <template <class> class Describe, auto... Members>
consteval std::array<PropertyInfo, sizeof...(Members)> Properties(FieldRow<Members>... rows) {
    return {MakeProperty<Members>(
        rows.name, &Describe<typename detail::FieldOf<decltype(Members)>::Type>::type)...};
}

}  // namespace service
