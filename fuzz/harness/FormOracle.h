#pragma once
// A plain form decoder for the harnesses, written apart from the code under
// test so that the two can be checked against each other.

#include <optional>
#include <string>
#include <string_view>

namespace fuzzharness {

enum class FormCoding {
    Any,          ///< what any form reader takes: any byte, "%XX" in either case
    OursStrictly  ///< only what our encoder writes: A-Z a-z 0-9 "+" and "%XX" upper case
};

/// One name or value decoded: "+" is a space, "%XX" is that byte. Nothing
/// when an escape is broken or a byte falls outside `coding`.
std::optional<std::string> DecodeFormComponent(std::string_view text, FormCoding coding);

}  // namespace fuzzharness
