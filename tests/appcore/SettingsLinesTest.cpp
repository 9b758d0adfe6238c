// Tricky settings lines as the loader reads them and as the settings
// dialog's rewriter keeps them: both read through the one reader, so what
// the rewriter writes is a file the loader takes with the dialog's values.

#include <gtest/gtest.h>

#include <string>

#include "appcore/SettingsFile.h"
#include "appcore/WindowText.h"
#include "fax/ServiceSettings.h"

namespace {

// The dialog's five keys as the rewriter writes them, LF and CRLF.
const std::string kKeys =
    "AccountSerial=SDK-BBX-010-18057\nAccountPassword=pw\nServiceHost=h.example\n"
    "ServiceNamespace=http://n/\nFaxDestination=123\n";
// This must hold the same five keys, in the same order and with the same values, as kKeys. Rows
// whose text ends its lines in CRLF expect this one, because the rewriter keeps to the line end it
// finds in the file.
const std::string kKeysCrlf =
    "AccountSerial=SDK-BBX-010-18057\r\nAccountPassword=pw\r\nServiceHost=h.example\r\n"
    "ServiceNamespace=http://n/\r\nFaxDestination=123\r\n";

// One byte over the 198 the reader takes: "Colour=" is 7 bytes, plus 192. Dropping the first
// letter with substr(1) gives a line of exactly 198, which the last row uses to show that the CR
// of a CRLF is not counted.
const std::string kLong = "Colour=" + std::string(192, 'x');  // 199 bytes

// These values have to match kKeys and kKeysCrlf field by field; change one and the expected files
// in kRows stop matching.
fax::ServiceSettings DialogValues() {
    fax::ServiceSettings values;
    values.AccountSerial = fax::Secret(std::string_view("SDK-BBX-010-18057"));
    values.AccountPassword = fax::Secret(std::string_view("pw"));
    values.ServiceHost = "h.example";
    values.ServiceNamespace = "http://n/";
    values.FaxDestination = "123";
    return values;
}

// The loader's reading of the section: each value, then each problem.
std::string Loaded(const std::string& text) {
    // Nothing is thrown for bad lines here: they come back in entries.problems beside the values
    // that could be read, so one string can show both.
    const fax::SettingsEntries entries = fax::ReadSettingsEntries(text);
    std::string out;
    // The values come in key order, not file order: the row that gives ServiceNamespace before
    // ServiceHost expects ServiceHost first.
    for (const auto& [key, value] : entries.values) {
        out += key + "=" + std::string(value.Reveal()) + "|";
    }
    // Problems follow all the values, wherever their lines stood in the file. The "! " keeps a
    // problem from being taken for a value, and an empty result means neither was found.
    for (const fax::SettingsProblem& problem : entries.problems) {
        out += "! " + problem.what + "|";
    }
    return out;
}

struct Row {
    const char* name;
    std::string text;
    // For a repeated key this holds the first value and one problem for each later line, so 0, 7,
    // 9 gives "MaxDocumentMiB=0" and two problems.
    std::string loaded;     // the loader's values and problems
    // The five keys go right below the section line and their old lines vanish. Other lines the
    // loader would refuse get "; " in front, unless they are too long: a 198-byte line would
    // become 200, so it is left out. Without the section, it is added at the end.
    std::string rewritten;  // the rewriter's file with the dialog's values
};

// The rows build on kKeys, kKeysCrlf and kLong, which must stay defined above, since globals in
// one file are initialised in order. An indented line repeats the key above it, so "  2 ;c" below
// FaxDestination goes away with that key. For the same reason the "indented first key" row expects
// MaxDocumentMiB without its indent: left as it was, it would count as a second FaxDestination.
const Row kRows[] = {
    {"comments with ; and #",
     "; top\n# also\n[ServiceSettings]\nFaxDestination=1 ;note\n#Colour=1\n  ;Colour=2\n",
     "FaxDestination=1|",
     "; top\n# also\n[ServiceSettings]\n" + kKeys + "#Colour=1\n  ;Colour=2\n"},
    {"blank lines", "\n  \n\t\n[ServiceSettings]\n\n \nFaxDestination=1\n", "FaxDestination=1|",
     "\n  \n\t\n[ServiceSettings]\n" + kKeys + "\n \n"},
    {"CRLF", "[ServiceSettings]\r\nFaxDestination=1\r\nMaxDocumentMiB=5\r\n",
     "FaxDestination=1|MaxDocumentMiB=5|",
     "[ServiceSettings]\r\n" + kKeysCrlf + "MaxDocumentMiB=5\r\n"},
    {"byte order mark", "\xEF\xBB\xBF[ServiceSettings]\nFaxDestination=1\n", "FaxDestination=1|",
     "\xEF\xBB\xBF[ServiceSettings]\n" + kKeys},
    {"no line end at the end", "[ServiceSettings]\nFaxDestination=1", "FaxDestination=1|",
     "[ServiceSettings]\n" + kKeys},
    {"blanks around = and :", "[ServiceSettings]\n  FaxDestination \t=  1 2  \nServiceHost :h=x\n",
     "FaxDestination=1 2|ServiceHost=h=x|", "[ServiceSettings]\n" + kKeys},
    {"inline comment after a blank only",
     "[ServiceSettings]\nServiceNamespace=http://a/;b ;c\nServiceHost= ;h\n",
     "ServiceHost=|ServiceNamespace=http://a/;b|", "[ServiceSettings]\n" + kKeys},
    {"section in another case",
     "[servicesettings]\nFaxDestination=1\n[ServiceSettings]\nServiceHost=h\n", "ServiceHost=h|",
     "[servicesettings]\nFaxDestination=1\n[ServiceSettings]\n" + kKeys},
    {"text after the section's ]", "[ServiceSettings] x\nFaxDestination=1\n[Other]\nColour=1\n",
     "FaxDestination=1|", "[ServiceSettings] x\n" + kKeys + "[Other]\nColour=1\n"},
    {"key repeated", "[ServiceSettings]\nFaxDestination=1\nFaxDestination=2\n",
     "FaxDestination=1|! FaxDestination is given more than once|", "[ServiceSettings]\n" + kKeys},
    {"optional key bad, good, repeated",
     "[ServiceSettings]\nMaxDocumentMiB=0\nMaxDocumentMiB=7\nMaxDocumentMiB=9\n",
     "MaxDocumentMiB=0|! MaxDocumentMiB is given more than once|! MaxDocumentMiB is given more "
     "than once|",
     "[ServiceSettings]\n" + kKeys + "; MaxDocumentMiB=0\nMaxDocumentMiB=7\n; MaxDocumentMiB=9\n"},
    {"lines without =", "[ServiceSettings]\njust words\nFaxDestination=1\nmore words\n",
     "FaxDestination=1|! line 2 is not of the form Key=value|",
     "[ServiceSettings]\n" + kKeys + "; just words\n; more words\n"},
    {"comment before =", "[ServiceSettings]\nFax ;x=1\n", "! line 2 is not of the form Key=value|",
     "[ServiceSettings]\n" + kKeys + "; Fax ;x=1\n"},
    {"empty key", "[ServiceSettings]\n=v\n", "! unknown key |",
     "[ServiceSettings]\n" + kKeys + "; =v\n"},
    {"indented lines go on the key above",
     "[ServiceSettings]\nFaxDestination=1\n  2 ;c\nColour=3\n\tred\n",
     "FaxDestination=1|! FaxDestination is given more than once|! unknown key Colour|! unknown "
     "key Colour|",
     "[ServiceSettings]\n" + kKeys + "; Colour=3\n; \tred\n"},
    {"a long line", "[ServiceSettings]\n" + kLong + "\nFaxDestination=1\n",
     "FaxDestination=1|! line 2 is longer than 198 bytes, the most a settings line may hold|",
     "[ServiceSettings]\n" + kKeys},
    {"byte order mark on a later line",
     "[ServiceSettings]\n\xEF\xBB\xBF"
     "FaxDestination=1\n",
     "! unknown key \xEF\xBB\xBF"
     "FaxDestination|",
     "[ServiceSettings]\n" + kKeys +
         "; \xEF\xBB\xBF"
         "FaxDestination=1\n"},
    {"blanks inside the section's brackets", "[ ServiceSettings ]\nFaxDestination=1\n", "",
     "[ ServiceSettings ]\nFaxDestination=1\n[ServiceSettings]\n" + kKeys},
    {"a [ without ]", "[ServiceSettings]\n[Other\nFaxDestination=1\n",
     "FaxDestination=1|! line 2 is not of the form Key=value|",
     "[ServiceSettings]\n" + kKeys + "; [Other\n"},
    {"indented first key", "[ServiceSettings]\n  MaxDocumentMiB=5\n", "MaxDocumentMiB=5|",
     "[ServiceSettings]\n" + kKeys + "MaxDocumentMiB=5\n"},
    {"198 bytes and CRLF", "[ServiceSettings]\r\n" + kLong.substr(1) + "\r\n",
     "! unknown key olour|", "[ServiceSettings]\r\n" + kKeysCrlf},
};

TEST(SettingsLines, TheLoaderAndTheRewriterReadEachLineAlike) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Loaded(row.text), row.loaded);
        // The result holds the password in clear text, which is why it comes as a Secret and is
        // compared through Reveal.
        const fax::Secret rewritten = app::SettingsIni(DialogValues(), true, row.text);
        EXPECT_EQ(rewritten.Reveal(), row.rewritten);
        // The stricter reading, which throws fax::SettingsError on a file it cannot use. Nothing
        // catches it here, so a bad line left live by the rewriter fails the test and ends it at
        // that row.
        const fax::ServiceSettings loaded = fax::ParseServiceSettings(rewritten.Reveal(), "t");
        // Many rows carry a FaxDestination of their own, such as 1, so 123 shows that the dialog's
        // value won.
        EXPECT_EQ(loaded.FaxDestination, "123");
        // No row's text has a password, so this one can only come from DialogValues.
        EXPECT_EQ(loaded.AccountPassword, "pw");
    }
}

// The dialog lets a password into the file exactly when the loader reads it
// back whole, with either line end.
TEST(SettingsLines, APasswordIsKeptInTheFileOnlyWhenItReadsBackWhole) {
    struct Case {
        const char* name;
        std::string password;
        bool fits;
    };
    // A line holds 198 bytes and "AccountPassword=" takes 16, which leaves 182; one more makes a
    // line of 199. A semicolon starts a comment only after a blank, and vertical tab and form feed
    // count as blanks. Blanks at either end of a value are trimmed, so a password cannot begin or
    // end with one.
    const Case cases[] = {
        {"plain", "pa;ss#wo=rd:", true},
        {"182 bytes", std::string(182, 'p'), true},
        {"183 bytes", std::string(183, 'p'), false},
        {"a blank before ;", "pass ;word", false},
        {"a vertical tab before ;", "pass\v;word", false},
        {"a form feed first", "\fpass", false},
        {"a tab last", "pass\t", false},
        {"a line break", "pa\nss", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(static_cast<bool>(app::CheckPasswordForFile(c.password)), c.fits);
        fax::ServiceSettings values = DialogValues();
        values.AccountPassword = fax::Secret(std::string_view(c.password));
        // The existing text holds only the section line, and its line end decides the one
        // SettingsIni writes. With CRLF the CR must neither join the password nor use up one of
        // its 182 bytes.
        for (const char* existing : {"[ServiceSettings]\n", "[ServiceSettings]\r\n"}) {
            // This stands outside the try: even for an unfit password SettingsIni is expected to
            // return a text, not to throw.
            const fax::Secret text = app::SettingsIni(values, true, existing);
            // Stays false when parsing throws fax::SettingsError, so a refused file and a changed
            // password both count as not read back.
            bool readBack = false;
            try {
                readBack =
                    fax::ParseServiceSettings(text.Reveal(), "t").AccountPassword == c.password;
            } catch (const fax::SettingsError&) {
            }
            // Checked against the same flag as CheckPasswordForFile, so a check that is too strict
            // fails as surely as one that is too lax.
            EXPECT_EQ(readBack, c.fits) << existing;
        }
    }
}

// The dialog's words name the very length the file takes, so the two
// cannot drift apart when the reader's longest line changes.
TEST(SettingsLines, ThePasswordTextNamesTheLongestPasswordTheFileTakes) {
    // Taken from the constant, so this test follows a new limit by itself, while the 182 and 183
    // in the cases above and the length of kLong have to be changed by hand.
    const std::size_t longest = app::kLongestPasswordInFile;
    EXPECT_TRUE(app::CheckPasswordForFile(std::string(longest, 'p')));
    EXPECT_FALSE(app::CheckPasswordForFile(std::string(longest + 1, 'p')));
    const fax::SettingsProblem unfit{
        "AccountPassword", "unfit", {}, std::nullopt, fax::SettingsProblemKind::BadValue};
    const std::string text = app::SettingsProblemUtf8(unfit);
    // The phrase is Chinese for "longer than N bytes", with N written as plain digits.
    EXPECT_NE(text.find("长于 " + std::to_string(longest) + " 字节"), std::string::npos) << text;
}

}  // namespace
