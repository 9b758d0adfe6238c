/*
 * Turns a call into the bytes to post and the reply back into a typed Result, for the form and the
 * SOAP binding. BuildRequest checks the arguments and hands them to the builder for the binding.
 * ParseAnswer loads the XML, settles failed HTTP statuses and passes the root to FormAnswer or
 * SoapAnswer, which both read the value through Reader::Value. Failures travel as CallError values
 * handed up by early return. Nothing is kept between calls: a Reader borrows the registry and the
 * namespace text, so both must outlive it.
 */
#include "soapclient/Wire.h"

#include <pugixml.hpp>

#include <charconv>
#include <cmath>
#include <limits>
#include <sstream>
#include <system_error>

#include "fax/FieldCoding.h"
#include "soapclient/SafeXml.h"
#include "soapclient/Utf.h"

namespace soapclient {
namespace {

using service::InvokeRegistry;
using service::TypeInfo;
using service::TypeKind;

constexpr std::string_view kServicePath = "/webservice.asmx";

// ---- writing ----------------------------------------------------------------

// What in the text XML 1.0 cannot carry, not even escaped: control
// characters other than tab, CR and LF, and the non-characters U+FFFE and
// U+FFFF. Empty when it can carry all of it.
std::string_view NotCarried(std::string_view utf8) {
    // The scan goes byte by byte. That is enough for control characters, since the bytes of a
    // multi-byte UTF-8 sequence are all 0x80 or above. A NUL is caught here too, which matters to
    // SoapRequest: it passes the text on as a C string, which a NUL would cut short.
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte < 0x20 && byte != '\t' && byte != '\r' && byte != '\n') {
            return "a control character that XML cannot carry";
        }
        if (utf8.substr(i, 3) == "\xEF\xBF\xBE" || utf8.substr(i, 3) == "\xEF\xBF\xBF") {
            return "U+FFFE or U+FFFF, which XML cannot carry";
        }
    }
    return {};
}

// Joins name=value pairs with an ampersand between them. Only the value is encoded; the parameter
// name goes out as the contract spells it. params is indexed by the argument's position, so
// CheckArguments must have run first.
CallResult<Request> FormRequest(const Target& target, const std::vector<Argument>& arguments) {
    Request request;
    request.path = std::string(kServicePath) + "/" + std::string(target.operation->name);
    request.headers = {"Content-Type: application/x-www-form-urlencoded"};
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0) {
            request.body += '&';
        }
        request.body += target.operation->params[i].name;
        request.body += '=';
        request.body += fax::EncodeFormField(ArgumentText(arguments[i]));
    }
    return request;
}

// Builds the envelope as a pugixml tree and saves it at the end, which leaves escaping to the
// writer. pugixml copies names and values, so the temporary strings behind the c_str() calls may
// die at once.
CallResult<Request> SoapRequest(const InvokeRegistry& registry, const Target& target,
                                std::string_view ns, const std::vector<Argument>& arguments) {
    pugi::xml_document document;
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "utf-8";
    pugi::xml_node envelope = document.append_child("soap:Envelope");
    envelope.append_attribute("xmlns:xsi") = std::string(kXsiNs).c_str();
    envelope.append_attribute("xmlns:xsd") = "http://www.w3.org/2001/XMLSchema";
    envelope.append_attribute("xmlns:soap") = std::string(kSoapEnvelopeNs).c_str();
    pugi::xml_node operation = envelope.append_child("soap:Body")
                                   .append_child(std::string(target.operation->name).c_str());
    // This default namespace also covers the parameter elements below, which carry no prefix.
    // pugixml treats xmlns as an ordinary attribute, so nothing else would put them into ns.
    operation.append_attribute("xmlns") = std::string(ns).c_str();
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string text = ArgumentText(arguments[i]);
        const std::string_view name = target.operation->params[i].name;
        // Checked before the text enters the tree, because pugixml would take it and the saved
        // request would not be well-formed XML.
        if (const std::string_view refused = NotCarried(text); !refused.empty()) {
            return Fail(ErrorKind::BadArguments,
                        "argument " + std::string(name) + " holds " + std::string(refused));
        }
        operation.append_child(std::string(name).c_str()).text().set(text.c_str());
    }
    Request request;
    request.path = std::string(kServicePath);
    request.headers = {
        "Content-Type: text/xml; charset=utf-8",
        "SOAPAction: \"" + registry.SoapAction(*target.registered, target.operation->name) + "\""};
    request.body = SavedXml(document);
    return request;
}

// ---- reading ----------------------------------------------------------------

bool IsNil(const pugi::xml_node& node) {
    // Any prefix before nil is accepted, so xsi:nil and i:nil both count, while a bare nil does
    // not. The first such attribute decides: true and 1 mean nil, other values mean an ordinary
    // element.
    for (const pugi::xml_attribute attribute : node.attributes()) {
        const std::string_view name = attribute.name();
        const std::size_t colon = name.find(':');
        if (colon != std::string_view::npos && name.substr(colon + 1) == "nil") {
            const std::string_view value = attribute.value();
            return value == "true" || value == "1";
        }
    }
    return false;
}

// Only element children count; text between them must be white space.
std::vector<pugi::xml_node> Elements(const pugi::xml_node& node) {
    std::vector<pugi::xml_node> elements;
    for (const pugi::xml_node child : node.children()) {
        if (child.type() == pugi::node_element) {
            elements.push_back(child);
        }
    }
    return elements;
}

// Makes text from the answer fit for a message: control characters and double quotes become
// question marks, and at most 40 bytes are shown. A text of 41 bytes appears as its first 40 and
// an ellipsis. The limit counts bytes, so it can fall inside a multi-byte character.
std::string Quoted(std::string_view text) {
    constexpr std::size_t kShown = 40;
    std::string shown;
    for (const char c : text.substr(0, kShown)) {
        shown += (static_cast<unsigned char>(c) < 0x20 || c == '"') ? '?' : c;
    }
    return "\"" + shown + (text.size() > kShown ? "...\"" : "\"");
}

// The reading of one answer: the registry, and where in the answer we are
// for the messages.
class Reader {
  public:
    Reader(const InvokeRegistry& registry, std::string_view ns) : registry_(registry), ns_(ns) {}

    // The element's own text (character data only).
    CallResult<std::string> TextOf(const pugi::xml_node& node) const {
        std::string text;
        for (const pugi::xml_node child : node.children()) {
            if (child.type() == pugi::node_element) {
                return Fail(ErrorKind::BadAnswer, "element " + std::string(LocalName(node)) +
                                                      " holds markup where text is expected");
            }
            // A comment or a CDATA section splits an element's text into several nodes, so the
            // pieces are joined in document order: 12 followed by a CDATA section holding 3 reads
            // as 123.
            if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
                text += child.value();
            }
        }
        return text;
    }

    // Picks the reader by the declared type, not by what the element looks like. Records lead back
    // here through Store, one level deeper in the XML each time, so the limit on nesting also
    // bounds this recursion. The element's name is not compared here; that is left to the callers.
    CallResult<Result> Value(const TypeInfo& type, const pugi::xml_node& node) const {
        switch (type.kind) {
            case TypeKind::Text:
                return ReadText(node);
            case TypeKind::Integer:
                return Number<Integer>(node, "int");
            case TypeKind::Int64:
                return Number<Int64>(node, "long");
            case TypeKind::Double:
                return ReadDouble(node);
            case TypeKind::Class:
                return ReadRecord(type, node);
            case TypeKind::Array:
                return ReadArray(type, node);
        }
        return Fail(ErrorKind::BadAnswer, "a type of unknown kind");
    }

    // The XML name the answer gives a value of `type`.
    CallResult<std::string> XmlName(const TypeInfo& type) const {
        if (type.kind != TypeKind::Class && type.kind != TypeKind::Array) {
            return std::string(type.name);
        }
        // The entry is matched by the TypeInfo's address, so that another type registered under
        // the same name is not taken for this one.
        for (const service::RegisteredType* entry : registry_.FindTypes(type.name, ns_)) {
            if (entry->type == &type) {
                return entry->xmlTypeName;
            }
        }
        return Fail(ErrorKind::BadAnswer, "type " + std::string(type.name) +
                                              " is not registered under " + std::string(ns_));
    }

  private:
    CallResult<Result> ReadText(const pugi::xml_node& node) const {
        CallResult<std::string> text = TextOf(node);
        if (!text) {
            return fax::Unexpected(std::move(text.error()));
        }
        auto utf16 = FromUtf8(*text);
        if (!utf16) {
            return Fail(ErrorKind::BadAnswer, "the text of " + std::string(LocalName(node)) +
                                                  " is not UTF-8: " + utf16.error());
        }
        return Result(std::move(*utf16));
    }

    // Strips XML's four white-space characters from both ends. For two blanks, 12, a blank and a
    // newline, first is 2 and the last kept position is 3, so 3 - 2 + 1 = 2 characters remain. The
    // result is a view into text, which must stay alive while it is used.
    static std::string_view Trimmed(std::string_view text) {
        constexpr std::string_view kSpace = " \t\r\n";
        const std::size_t first = text.find_first_not_of(kSpace);
        if (first == std::string_view::npos) {
            return {};
        }
        return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
    }

    // Parses the whole trimmed text as a T. Anything left over is refused, so 12abc fails although
    // from_chars itself would stop after 12 and report success. Empty text fails too and does not
    // count as zero.
    template <class T>
    CallResult<Result> Number(const pugi::xml_node& node, std::string_view xmlName) const {
        CallResult<std::string> text = TextOf(node);
        if (!text) {
            return fax::Unexpected(std::move(text.error()));
        }
        std::string_view digits = Trimmed(*text);
        // from_chars takes no leading plus, although XML Schema allows one, so it is dropped. The
        // look at the next character keeps +-5 from being read as -5; a lone plus stays and fails
        // below.
        if (digits.size() > 1 && digits[0] == '+' && digits[1] != '-') {
            digits.remove_prefix(1);
        }
        T value{};
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
            return Fail(ErrorKind::BadAnswer,
                        std::string(LocalName(node)) + " is not an " + std::string(xmlName) +
                            (error == std::errc::result_out_of_range ? " (out of range): " : ": ") +
                            Quoted(*text));
        }
        // Naming the alternative makes the Result hold exactly T, whatever a conversion among the
        // numeric alternatives would have chosen.
        return Result(std::in_place_type<T>, value);
    }

    // Handles XML Schema's special spellings first and leaves the rest to from_chars, so 1.5e3
    // reads as 1500. A magnitude that double cannot hold, such as 1e999, sets error and is refused
    // instead of becoming infinity.
    CallResult<Result> ReadDouble(const pugi::xml_node& node) const {
        CallResult<std::string> text = TextOf(node);
        if (!text) {
            return fax::Unexpected(std::move(text.error()));
        }
        const std::string_view digits = Trimmed(*text);
        if (digits == "INF" || digits == "+INF") {
            return Result(std::numeric_limits<double>::infinity());
        }
        if (digits == "-INF") {
            return Result(-std::numeric_limits<double>::infinity());
        }
        if (digits == "NaN") {
            return Result(std::numeric_limits<double>::quiet_NaN());
        }
        std::string_view number = digits;
        if (number.size() > 1 && number[0] == '+' && number[1] != '-') {
            number.remove_prefix(1);
        }
        double value = 0;
        const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(),
                                                  value, std::chars_format::general);
        // Spelled-out infinities and NaNs are XML Schema's only (above).
        const bool spelled = number.find_first_of("iInN") != std::string_view::npos;
        if (number.empty() || spelled || error != std::errc() ||
            end != number.data() + number.size()) {
            return Fail(ErrorKind::BadAnswer,
                        std::string(LocalName(node)) + " is not a double: " + Quoted(*text));
        }
        return Result(value);
    }

    // Makes an object through the class's create function and fills it from the child elements. A
    // nil element gives a null Record, which is a success. Properties the answer leaves out keep
    // what create gave them, and a name the class does not have fails the whole record.
    CallResult<Record> NewRecord(const TypeInfo& cls, const pugi::xml_node& node) const {
        if (IsNil(node)) {
            return Record{};
        }
        std::span<const service::PropertyInfo> properties;
        try {
            properties = registry_.Properties(cls);
        } catch (const service::UnknownNameError& error) {
            return Fail(ErrorKind::BadAnswer, error.what());
        }
        if (cls.create == nullptr) {
            return Fail(ErrorKind::BadAnswer, "class " + std::string(cls.name) + " cannot be made");
        }
        Record record = cls.create();
        for (const pugi::xml_node child : Elements(node)) {
            const std::string_view name = LocalName(child);
            const service::PropertyInfo* property = service::FindProperty(cls, name);
            if (property == nullptr) {
                return Fail(ErrorKind::BadAnswer, std::string(cls.name) + " has no property \"" +
                                                      std::string(name) + "\"");
            }
            CallResult<void> stored = Store(*record, *property, child);
            if (!stored) {
                return fax::Unexpected(std::move(stored.error()));
            }
        }
        return record;
    }

    // Writes the value `node` holds into the property, by name and through
    // the registry's checked access.
    CallResult<void> Store(service::TRemotable& record, const service::PropertyInfo& property,
                           const pugi::xml_node& node) const {
        const TypeInfo& type = *property.type;
        if (type.kind == TypeKind::Array) {
            void* field = property.field(record);
            if (field == nullptr || type.array == nullptr) {
                return Fail(ErrorKind::BadAnswer,
                            "property " + std::string(property.name) + " cannot be filled");
            }
            // The whole array is read before the first append, so an item that cannot be read
            // leaves the field as it was. A successful ReadArray holds Records, which is why the
            // std::get below cannot throw.
            CallResult<Result> items = ReadArray(type, node);
            if (!items) {
                return fax::Unexpected(std::move(items.error()));
            }
            for (Record& item : std::get<Records>(*items)) {
                type.array->append(field, std::move(item));
            }
            return {};
        }
        CallResult<Result> value = Value(type, node);
        if (!value) {
            return fax::Unexpected(std::move(value.error()));
        }
        if (std::holds_alternative<Record>(*value) || std::holds_alternative<Records>(*value)) {
            // The contract has no record-valued property but arrays; one is
            // refused rather than guessed at.
            return Fail(ErrorKind::BadAnswer, "property " + std::string(property.name) +
                                                  " holds a record, which is not read");
        }
        try {
            std::visit(
                [&](auto&& held) {
                    using T = std::decay_t<decltype(held)>;
                    // std::visit compiles this lambda for every alternative, so the write has to
                    // vanish at compile time for records. At run time they were already refused
                    // above.
                    if constexpr (!std::is_same_v<T, Record> && !std::is_same_v<T, Records>) {
                        service::WriteProperty<T>(record, property.name, std::move(held));
                    }
                },
                std::move(*value));
        } catch (const std::logic_error& error) {
            // The property access reports a mismatch by exception. It becomes a CallError here
            // because ParseAnswer promises not to throw.
            return Fail(ErrorKind::BadAnswer, error.what());
        }
        return {};
    }

    CallResult<Result> ReadRecord(const TypeInfo& cls, const pugi::xml_node& node) const {
        CallResult<Record> record = NewRecord(cls, node);
        if (!record) {
            return fax::Unexpected(std::move(record.error()));
        }
        return Result(std::move(*record));
    }

    // Reads each child element as one record of the element type, in document order. An item with
    // another name fails the whole array. Nil items stay in the list as null records, so positions
    // are kept, and an element without children gives an empty list.
    CallResult<Result> ReadArray(const TypeInfo& type, const pugi::xml_node& node) const {
        if (type.element == nullptr) {
            return Fail(ErrorKind::BadAnswer,
                        "array " + std::string(type.name) + " has no element");
        }
        CallResult<std::string> itemName = XmlName(*type.element);
        if (!itemName) {
            return fax::Unexpected(std::move(itemName.error()));
        }
        Records items;
        for (const pugi::xml_node child : Elements(node)) {
            if (LocalName(child) != *itemName) {
                return Fail(ErrorKind::BadAnswer, std::string(type.name) + " holds " +
                                                      Quoted(LocalName(child)) + " where " +
                                                      *itemName + " is expected");
            }
            CallResult<Record> item = NewRecord(*type.element, child);
            if (!item) {
                return fax::Unexpected(std::move(item.error()));
            }
            items.push_back(std::move(*item));
        }
        return Result(std::move(items));
    }

    const InvokeRegistry& registry_;
    std::string_view ns_;
};

bool Success(long status) {
    return status >= 200 && status <= 299;
}

// Fail is given just the kind and the message, so the error is taken out of its wrapper, given the
// status and wrapped again.
fax::Unexpected<CallError> StatusFailure(long status) {
    fax::Unexpected<CallError> failure = Fail(
        ErrorKind::HttpStatus, "the service answered with HTTP status " + std::to_string(status));
    CallError error = std::move(failure).error();
    error.httpStatus = status;
    return fax::Unexpected(std::move(error));
}

// An empty value of `type`, for a SOAP answer that leaves the result out
// (ASP.NET does so for a null string or record).
CallResult<Result> Absent(const TypeInfo& type) {
    switch (type.kind) {
        case TypeKind::Text:
            return Result(Text{});
        case TypeKind::Class:
            return Result(Record{});
        case TypeKind::Array:
            return Result(Records{});
        // Numbers have no value that could mean "left out", so for them a missing result is an
        // error.
        default:
            return Fail(ErrorKind::BadAnswer, "the answer holds no " + std::string(type.name));
    }
}

// The root must carry the XML name of the declared result type in ns. Checking this before reading
// means that a document of another kind is reported by its name and not as a bad value. A nil root
// of a record type becomes a null Record in NewRecord.
CallResult<Result> FormAnswer(const Reader& reader, const Target& target, std::string_view ns,
                              const pugi::xml_node& root) {
    const TypeInfo& type = *target.operation->result;
    CallResult<std::string> expected = reader.XmlName(type);
    if (!expected) {
        return fax::Unexpected(std::move(expected.error()));
    }
    if (!Is(root, ns, *expected)) {
        return Fail(ErrorKind::BadAnswer, "the answer is " + Quoted(LocalName(root)) + " in " +
                                              Quoted(NamespaceOf(root)) + ", not " + *expected +
                                              " in " + Quoted(ns));
    }
    return reader.Value(type, root);
}

// Checks from the outside in: envelope, single body, fault, status, response element, result
// element. The fault comes before the status because SOAP 1.1 services send faults with HTTP 500;
// testing the status first would lose faultcode and faultstring. Where no fault is found, a failed
// status is reported in place of a complaint about the XML.
CallResult<Result> SoapAnswer(const Reader& reader, const Target& target, std::string_view ns,
                              const pugi::xml_node& root, long status) {
    if (!Is(root, kSoapEnvelopeNs, "Envelope")) {
        if (!Success(status)) {
            return StatusFailure(status);
        }
        return Fail(ErrorKind::BadAnswer, "the answer is not a SOAP 1.1 envelope");
    }
    pugi::xml_node body;
    for (const pugi::xml_node child : Elements(root)) {
        if (Is(child, kSoapEnvelopeNs, "Body")) {
            if (body) {
                return Fail(ErrorKind::BadAnswer, "the SOAP answer has more than one body");
            }
            body = child;
        }
    }
    const std::vector<pugi::xml_node> content =
        body ? Elements(body) : std::vector<pugi::xml_node>{};
    if (content.empty()) {
        if (!Success(status)) {
            return StatusFailure(status);
        }
        return Fail(ErrorKind::BadAnswer, "the SOAP answer has an empty or no body");
    }
    // The first element of the body decides; any further ones are passed over.
    const pugi::xml_node first = content.front();
    if (Is(first, kSoapEnvelopeNs, "Fault")) {
        CallError error;
        error.kind = ErrorKind::Fault;
        error.httpStatus = status;
        for (const pugi::xml_node part : Elements(first)) {
            const std::string_view name = LocalName(part);
            if (name == "faultcode") {
                // A part that holds markup gives an empty string instead of an error, so that it
                // does not hide the fault itself.
                error.faultCode = reader.TextOf(part).value_or("");
            } else if (name == "faultstring") {
                error.faultString = reader.TextOf(part).value_or("");
            }
        }
        error.message = FaultMessage(error.faultCode, error.faultString);
        return fax::Unexpected(std::move(error));
    }
    const std::string operation(target.operation->name);
    if (!Success(status)) {
        return StatusFailure(status);
    }
    if (!Is(first, ns, operation + "Response")) {
        return Fail(ErrorKind::BadAnswer, "the SOAP body holds " + Quoted(LocalName(first)) +
                                              " in " + Quoted(NamespaceOf(first)) + ", not " +
                                              operation + "Response in " + Quoted(ns));
    }
    const TypeInfo& type = *target.operation->result;
    for (const pugi::xml_node child : Elements(first)) {
        // The first match is used and other children are skipped. For an operation named Foo this
        // looks for FooResult inside FooResponse.
        if (Is(child, ns, operation + "Result")) {
            return reader.Value(type, child);
        }
    }
    return Absent(type);
}

}  // namespace

// An empty code is shown as (no faultcode), so a fault without one and with the string down ends
// in "(no faultcode): down".
std::string FaultMessage(std::string_view faultCode, std::string_view faultString) {
    return "the service answered with a fault: " +
           (faultCode.empty() ? std::string("(no faultcode)") : std::string(faultCode)) + ": " +
           std::string(faultString);
}

CallResult<Request> BuildRequest(Binding binding, const InvokeRegistry& registry,
                                 const Target& target, std::string_view ns,
                                 const std::vector<Argument>& arguments) {
    // The check has to come first: both builders index params by argument position and test no
    // bound of their own.
    if (CallResult<void> checked = CheckArguments(*target.operation, arguments); !checked) {
        return fax::Unexpected(std::move(checked.error()));
    }
    if (binding == Binding::Form) {
        return FormRequest(target, arguments);
    }
    return SoapRequest(registry, target, ns, arguments);
}

// Reads one value from a node, with no status, envelope or name check. The server reads arguments
// through it, by the same rules as the client reads results.
CallResult<Result> ReadValue(const InvokeRegistry& registry, std::string_view ns,
                             const TypeInfo& type, const pugi::xml_node& node) {
    return Reader(registry, ns).Value(type, node);
}

CallResult<Result> ParseAnswer(Binding binding, const InvokeRegistry& registry,
                               const Target& target, std::string_view ns, long status,
                               std::string_view body) {
    if (binding == Binding::Form && !Success(status)) {
        // ASP.NET answers a failed form call with a plain text; it may echo the
        // request, so none of it is shown.
        return StatusFailure(status);
    }
    // The nodes passed on below are handles into this document, so it has to live until the Result
    // is built.
    pugi::xml_document document;
    CallResult<pugi::xml_node> root = LoadLimited(document, body);
    if (!root) {
        // A failed call may come with a body that is not XML, such as a proxy's error page. The
        // status then says more than the parse error.
        if (!Success(status)) {
            return StatusFailure(status);
        }
        return fax::Unexpected(std::move(root.error()));
    }
    const Reader reader(registry, ns);
    if (binding == Binding::Form) {
        return FormAnswer(reader, target, ns, *root);
    }
    return SoapAnswer(reader, target, ns, *root, status);
}

}  // namespace soapclient
