#pragma once
// Types written the way the contract's tables write them.

#include <string>

#include "service/InvokeRegistry.h"

namespace service::testing {

/// "text", "Integer", "Int64", "Double", or the record or array type's name.
inline std::string TypeLabel(const TypeInfo& type) {
    switch (type.kind) {
        case TypeKind::Text:
            return "text";
        case TypeKind::Integer:
            return "Integer";
        case TypeKind::Int64:
            return "Int64";
        case TypeKind::Double:
            return "Double";
        case TypeKind::Class:
        case TypeKind::Array:
            break;
    }
    return std::string(type.name);
}

/// "sn, pwd, node (Integer)": text parameters bare, others with their type.
inline std::string ParamsLabel(const OperationInfo& operation) {
    std::string label;
    for (const ParamInfo& param : operation.params) {
        if (!label.empty()) {
            label += ", ";
        }
        label += param.name;
        if (param.type->kind != TypeKind::Text) {
            label += " (" + TypeLabel(*param.type) + ")";
        }
    }
    return label;
}

}  // namespace service::testing
