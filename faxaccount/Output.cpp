/*
 * Renders a typed call result either for people or as JSON. HumanText and Json each pick the
 * branch for the alternative the result holds, then walk records through their property
 * descriptions, so a new class needs no code here. Text properties are read with ValueText, which
 * returns them as the peer sent them; ShownValue cleans them for lines and tables, while the JSON
 * side masks secrets and then escapes. Tables are laid out in terminal cells, not bytes, so Width
 * and Padded work on decoded UTF-8.
 */
#include "faxaccount/Output.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "fax/ReplyExcerpt.h"
#include "fax/Utf8.h"
#include "soapclient/Utf.h"

namespace faxaccount {
namespace {

using service::PropertyInfo;
using service::TRemotable;
using service::TypeKind;

// Terminal cells: two for East Asian wide and fullwidth characters (CJK,
// kana, Hangul, fullwidth forms), one for the rest, so that a column of
// Chinese text lines up.
std::size_t Cells(char32_t c) {
    const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
                      (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
                      (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
                      (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                      (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                      (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
    return wide ? 2 : 1;
}

// The index moves by the decoded length, so the loop relies on DecodeUtf8 giving at least 1, for
// an invalid byte too.
std::size_t Width(std::string_view utf8) {
    std::size_t cells = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const fax::Utf8Char c = fax::DecodeUtf8(utf8, i);
        cells += Cells(c.value);
        i += c.length;
    }
    return cells;
}

// std::min keeps the unsigned subtraction from wrapping when the text is already wider than the
// column. Two Chinese characters are six bytes but four cells, so a width of 6 adds two blanks.
std::string Padded(std::string_view text, std::size_t width) {
    std::string out(text);
    out.append(width - std::min(width, Width(text)), ' ');
    return out;
}

// The longest 64-bit value, -9223372036854775808, has 20 characters, so the buffer cannot be too
// small and the error code is not looked at.
template <class T>
std::string Decimal(T value) {
    char buffer[32];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

// A value property as the peer sent it; arrays are shown apart.
std::string ValueText(const TRemotable& record, const PropertyInfo& property) {
    // The text is raw: callers must pass it through CleanPeerText or MaskSecrets before it is
    // shown.
    switch (property.type->kind) {
        case TypeKind::Text:
            return soapclient::ToUtf8(service::ReadProperty<service::Text>(record, property.name));
        case TypeKind::Integer:
            return Decimal(service::ReadProperty<service::Integer>(record, property.name));
        case TypeKind::Int64:
            return Decimal(service::ReadProperty<service::Int64>(record, property.name));
        case TypeKind::Double:
            return soapclient::ArgumentText(
                service::ReadProperty<service::Double>(record, property.name));
        case TypeKind::Class:
        case TypeKind::Array:
            break;
    }
    return {};
}

// The items of an array property, borrowed.
std::vector<const TRemotable*> Items(const TRemotable& record, const PropertyInfo& property) {
    // The pointers belong to the record's array and are valid only as long as it is. A slot may be
    // null, and Table and JsonRecord both allow for that; a missing array gives an empty list.
    std::vector<const TRemotable*> items;
    const void* array = property.constField(record);
    const service::ArrayAccess* access = property.type->array;
    if (array != nullptr && access != nullptr) {
        for (std::size_t i = 0; i < access->size(array); ++i) {
            items.push_back(access->at(array, i));
        }
    }
    return items;
}

// A value property as a terminal shows it on one line.
std::string ShownValue(const TRemotable& record, const PropertyInfo& property, Secrets secrets) {
    return fax::CleanPeerText(ValueText(record, property), secrets, fax::PeerTextForm::OneLine);
}

// Cells are cleaned first and measured afterwards, so the widths match what is printed. The header
// is row 0 and takes part in the measuring: under "id", the values 7 and 12345 give a column of 5.
std::string Table(const std::vector<const TRemotable*>& items, const service::TypeInfo& element,
                  Secrets secrets) {
    const auto properties = element.properties;
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> header;
    for (const PropertyInfo& property : properties) {
        header.emplace_back(property.name);
    }
    rows.push_back(header);
    for (const TRemotable* item : items) {
        std::vector<std::string> row;
        for (const PropertyInfo& property : properties) {
            row.push_back(item == nullptr ? "-" : ShownValue(*item, property, secrets));
        }
        rows.push_back(std::move(row));
    }
    std::vector<std::size_t> widths(properties.size(), 0);
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            widths[i] = std::max(widths[i], Width(row[i]));
        }
    }
    std::string out;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            line += i + 1 < row.size() ? Padded(row[i], widths[i]) + "  " : row[i];
        }
        // For a line of blanks alone find_last_not_of gives npos, and npos + 1 wraps to 0, so the
        // whole line is erased.
        line.erase(line.find_last_not_of(' ') + 1);  // no trailing blanks
        out += line + "\n";
    }
    return out;
}

std::string JsonNumber(double value) {
    return std::isfinite(value) ? soapclient::ArgumentText(value) : "null";
}

std::string JsonRecord(const TRemotable* record, Secrets secrets) {
    if (record == nullptr) {
        return "null";
    }
    std::string out = "{";
    bool first = true;
    for (const PropertyInfo& property : record->RemotableType().properties) {
        out += first ? "" : ",";
        first = false;
        out += JsonString(property.name) + ":";
        switch (property.type->kind) {
            case TypeKind::Text:
                // Masking comes before escaping: a secret with a quote or backslash in it would no
                // longer match once escaped.
                out += JsonString(fax::MaskSecrets(ValueText(*record, property), secrets));
                break;
            // Does not go through ValueText, so that a NaN or an infinity becomes null.
            case TypeKind::Double:
                out += JsonNumber(service::ReadProperty<service::Double>(*record, property.name));
                break;
            case TypeKind::Integer:
            case TypeKind::Int64:
                out += ValueText(*record, property);
                break;
            case TypeKind::Class:
                out += "null";
                break;
            case TypeKind::Array: {
                out += "[";
                bool firstItem = true;
                for (const TRemotable* item : Items(*record, property)) {
                    out += (firstItem ? "" : ",") + JsonRecord(item, secrets);
                    firstItem = false;
                }
                out += "]";
                break;
            }
        }
    }
    return out + "}";
}

}  // namespace

std::string JsonString(std::string_view utf8) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (std::size_t i = 0; i < utf8.size();) {
        const fax::Utf8Char c = fax::DecodeUtf8(utf8, i);
        if (!c.valid) {
            out += "\\ufffd";
        } else if (c.value == '"' || c.value == '\\') {
            out += '\\';
            out += static_cast<char>(c.value);
        } else if (c.value < 0x20 || (c.value >= 0x7F && c.value <= 0x9F)) {
            out += "\\u00";
            out += kHex[c.value >> 4];
            out += kHex[c.value & 0x0F];
        } else {
            out.append(utf8.substr(i, c.length));
        }
        i += c.length;
    }
    return out + "\"";
}

std::string RecordLines(const TRemotable& record, Secrets secrets) {
    const auto properties = record.RemotableType().properties;
    // The widest name plus its colon; array names are left out, as they head their own tables.
    // With sn and Balance the width is 8, so "sn:" gets five blanks before the separating one.
    std::size_t width = 0;
    for (const PropertyInfo& property : properties) {
        if (property.type->kind != TypeKind::Array) {
            width = std::max(width, property.name.size() + 1);
        }
    }
    std::string lines;
    // Kept apart from lines so that an array declared between two values does not split them.
    std::string tables;
    for (const PropertyInfo& property : properties) {
        if (property.type->kind == TypeKind::Array) {
            tables += "\n" + std::string(property.name) + ":\n" +
                      Table(Items(record, property), *property.type->element, secrets);
        } else {
            const std::string value = ShownValue(record, property, secrets);
            // An empty value ends the line at the colon, without trailing blanks.
            lines += value.empty()
                         ? std::string(property.name) + ":\n"
                         : Padded(std::string(property.name) + ":", width) + " " + value + "\n";
        }
    }
    return lines + tables;
}

std::string RecordTable(const soapclient::Records& records, const service::TypeInfo& element,
                        Secrets secrets) {
    std::vector<const TRemotable*> items;
    for (const auto& record : records) {
        items.push_back(record.get());
    }
    return Table(items, element, secrets);
}

std::string HumanText(const soapclient::Result& result, const service::TypeInfo& resultType,
                      Secrets secrets) {
    if (const auto* text = std::get_if<service::Text>(&result)) {
        return fax::CleanPeerText(soapclient::ToUtf8(*text), secrets, fax::PeerTextForm::Lines) +
               "\n";
    }
    if (const auto* record = std::get_if<soapclient::Record>(&result)) {
        return *record ? RecordLines(**record, secrets) : "(no record)\n";
    }
    if (const auto* records = std::get_if<soapclient::Records>(&result)) {
        // Answered before any table is built, so no header is printed for an empty array.
        if (records->empty()) {
            return "(none)\n";
        }
        // A result type without an element type is itself taken as the description of the rows.
        return RecordTable(
            *records, resultType.element != nullptr ? *resultType.element : resultType, secrets);
    }
    // Text and records have returned above. The lambda is compiled for each alternative all the
    // same, and if constexpr keeps ArgumentText out of those that are not arithmetic.
    return std::visit(
        [](const auto& value) -> std::string {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_arithmetic_v<T>) {
                return soapclient::ArgumentText(value) + "\n";
            } else {
                return {};
            }
        },
        result);
}

std::string Json(const soapclient::Result& result, Secrets secrets) {
    if (const auto* text = std::get_if<service::Text>(&result)) {
        return JsonString(fax::MaskSecrets(soapclient::ToUtf8(*text), secrets));
    }
    if (const auto* record = std::get_if<soapclient::Record>(&result)) {
        return JsonRecord(record->get(), secrets);
    }
    if (const auto* records = std::get_if<soapclient::Records>(&result)) {
        std::string out = "[";
        for (std::size_t i = 0; i < records->size(); ++i) {
            out += (i > 0 ? "," : "") + JsonRecord((*records)[i].get(), secrets);
        }
        return out + "]";
    }
    // Taken ahead of the visit below, which would write null for it, since a double is not
    // integral.
    if (const auto* real = std::get_if<service::Double>(&result)) {
        return JsonNumber(*real);
    }
    return std::visit(
        [](const auto& value) -> std::string {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_integral_v<T>) {
                return soapclient::ArgumentText(value);
            } else {
                return "null";
            }
        },
        result);
}

}  // namespace faxaccount
