/*
 * Turns the UTF-8 texts of the matching functions in appcore into QStrings; the explicit length in
 * FromUtf8 keeps text after a zero byte.
 */
#include "app/FailureText.h"

#include "appcore/WindowText.h"

namespace app {
namespace {

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QString FailureSentence(fax::SendError kind) {
    return FromUtf8(FailureSentenceUtf8(kind));
}

QString SendFailureText(fax::SendError kind, const std::string& reason) {
    return FromUtf8(SendFailureUtf8(kind, reason));
}

QString NotSentText() {
    return FromUtf8(NotSentUtf8());
}

}  // namespace app
