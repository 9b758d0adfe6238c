#pragma once
// One check per function that takes outside bytes. Each runs the function on
// the input and throws PropertyViolation if a promised property fails; the
// sanitizers catch memory faults. The fuzzers and the replay test call them.

#include <cstdint>
#include <span>

namespace fuzzharness {

using Bytes = std::span<const std::uint8_t>;

/// ExtractReplyText: the first byte picks the namespace (below 0x80: the usual
/// one; else its low bits give the length of a namespace taken from the
/// input), the rest is the reply body. Checks that nothing past the first
/// zero byte is read, that the text is taken from the second item only and
/// is never longer than the bytes before the zero.
void CheckReplyText(Bytes input);

/// EncodeFormField and the streamed form body: the output holds only letters,
/// digits, "+" and "%XX" escapes and decodes back to the input with a plain
/// form decoder; the length helpers agree; the streamed Base64 form equals
/// the one built whole, read in chunks of any size without writing past them.
void CheckFormField(Bytes input);

/// ParseServiceSettings: any text gives settings that pass every check or a
/// SettingsError with a message, and a password never shows in the message.
void CheckSettings(Bytes input);

/// The demo gateway's DecodeForm (built only with the gateway): agrees with a
/// plain reference decoder on every body, returns no field with an error,
/// and decodes what EncodeFormField made back to the same fields. Its
/// DecodeBase64 accepts only text that Base64Encode gives back unchanged.
void CheckGatewayForm(Bytes input);

/// soapclient::ParseAnswer: the first byte picks the binding (bit 0), the
/// operation (bits 1-6, one per kind of result) and the status (bit 7: 500),
/// the rest is the reply body. Any body ends in a result of the operation's
/// result kind (a record of its very class) or in an error with a message;
/// nothing else escapes, whatever the nesting, size or entities.
void CheckSoapAnswer(Bytes input);

/// The demo gateway's AccountService: bit 0 of the first byte picks SOAP
/// or the form binding, the first line of the rest is the SOAPAction or the
/// operation's name, what follows the request body. Every answer is a 200 or
/// a 500 of the binding's content type, and our client reads each 200 as
/// the described answer and each SOAP 500 as a fault.
void CheckGatewayAccount(Bytes input);

/// journal::ReadContactsCsv on any bytes (UTF-8, GBK or neither): every
/// good row has a number of digits only and valid UTF-8 fields, rows keep
/// their line order, and what was read, written by WriteContactsCsv and
/// read again comes back unchanged and without problems.
void CheckContactsCsv(Bytes input);

}  // namespace fuzzharness
