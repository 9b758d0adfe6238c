// The password and its digest stay out of every text the program shows, and
// the settings' memory is wiped.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>

#include "HttpMessage.h"
#include "LoopbackServer.h"
#include "TempDir.h"
#include "ThrowMessage.h"
#include "fax/FieldCoding.h"
#include "fax/SendCommand.h"
#include "fax/ServiceSettings.h"

namespace {

using namespace std::chrono_literals;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;
using testsupport::Connection;
using testsupport::LoopbackServer;

constexpr const char* kSerial = "SDK-BBX-010-18057";
// Distinctive enough that finding it in a message cannot be chance.
constexpr const char* kPassword = "Pa55-w0rd-never-shown";

// MD5 over the serial directly followed by the password, worked out here from the constants so the
// tests know which text must not appear.
std::string Digest() {
    return fax::Md5Hex(std::string(kSerial) + kPassword);
}

std::string Ini(const std::string& passwordLines, const std::string& rest = "") {
    return "[ServiceSettings]\nAccountSerial=" + std::string(kSerial) + "\n" + passwordLines +
           "ServiceHost=gateway.example.com\nServiceNamespace=http://tempuri.org/\n"
           "FaxDestination=01012345678\n" +
           rest;
}

// Every byte of the secret's buffer, also those past its size.
std::string_view Buffer(const fax::Secret& secret) {
    // The view owns nothing and must not be read once the secret's buffer has been freed.
    return {secret.Reveal().data(), secret.capacity()};
}

// The digest is searched for as well, since it is what the gateway receives as pwd= and is as good
// as the password there.
void ExpectNoSecret(const std::string& text) {
    EXPECT_THAT(text, Not(HasSubstr(kPassword)));
    EXPECT_THAT(text, Not(HasSubstr(Digest())));
}

// Text that parses gives "accepted", which contains none of the expected phrases, so the caller's
// check fails. An exception of another type passes through and fails the test.
std::string SettingsErrorOf(const std::string& text) {
    try {
        fax::ParseServiceSettings(text, "settings.ini");
    } catch (const fax::SettingsError& error) {
        return error.what();
    }
    return "accepted";
}

TEST(Secrets, SettingsErrorsNeverShowThePassword) {
    const std::string pw = kPassword;
    struct Case {
        const char* name;
        std::string text;
        const char* mentions;
    };
    // Each text puts the password where a parser might quote it: as a bad line, a value, a section
    // name or a continuation. The misspelled key may be named, but not its value. The indented
    // line in the last case counts as a second AccountPassword, hence "more than once".
    const Case cases[] = {
        {"pasted on a line of its own", Ini("AccountPassword=x\n" + pw + "\n"), "line 4"},
        {"under a misspelled key", Ini("Passwort=" + pw + "\n"), "unknown key Passwort"},
        {"given twice", Ini("AccountPassword=" + pw + "\nAccountPassword=" + pw + "2\n"),
         "more than once"},
        {"beside bad values", Ini("AccountPassword=" + pw + "\n", "FaxDestination=\n"),
         "FaxDestination"},
        {"as a section name", "[" + pw + "]\nAccountPassword=" + pw + "\n", "is missing"},
        {"in an unclosed section", "[" + pw + "\n", "line 1"},
        {"continued on the next line", Ini("AccountPassword=a\n  " + pw + "\n"), "more than once"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message = SettingsErrorOf(c.text);
        // Makes sure the failure is the intended one; an unrelated early error would hold no
        // password and prove nothing.
        EXPECT_THAT(message, HasSubstr(c.mentions));
        ExpectNoSecret(message);
    }
}

TEST(Secrets, SettingsFileErrorsNeverShowThePassword) {
    const testsupport::TempDir dir;
    const auto file = dir.Path() / "settings.ini";
    struct Case {
        const char* name;
        std::string text;
        mode_t mode;
    };
    // The first five modes add bits for the group or others to 0600, and the owner can still read
    // and write, so the next case can overwrite the file. The last two keep 0600, so that the size
    // or the bad line is what gets refused.
    const Case cases[] = {
        {"readable by others", Ini("AccountPassword=" + std::string(kPassword) + "\n"), 0644},
        {"writable by the group", Ini("AccountPassword=" + std::string(kPassword) + "\n"), 0620},
        {"writable by others", Ini("AccountPassword=" + std::string(kPassword) + "\n"), 0602},
        {"executable by the group", Ini("AccountPassword=" + std::string(kPassword) + "\n"), 0610},
        {"executable by others", Ini("AccountPassword=" + std::string(kPassword) + "\n"), 0601},
        {"too large",
         Ini("AccountPassword=" + std::string(kPassword) + "\n", std::string(70000, ';')), 0600},
        {"bad line", Ini("AccountPassword=x\n" + std::string(kPassword) + "\n"), 0600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The stream is closed before the chmod. Truncating an existing file keeps its old mode,
        // so each case has to set its own.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.text;
        ::chmod(file.c_str(), c.mode);
        EXPECT_THROW_MSG(
            fax::LoadServiceSettings(file), fax::SettingsError,
            AllOf(HasSubstr(file.string()), Not(HasSubstr(kPassword)), Not(HasSubstr(Digest()))));
    }
}

// A hostile or broken gateway may send the request, digest and all, back in
// any part of its answer; the reason for the failure must not pass it on.
TEST(Secrets, SendFailureReasonsNeverShowTheDigest) {
    // The digest is derived from the serial and password set here; the sender gets its address and
    // port separately, from the loopback server.
    fax::ServiceSettings settings;
    settings.AccountSerial = kSerial;
    settings.AccountPassword = kPassword;
    settings.ServiceHost = "127.0.0.1";
    settings.ServiceNamespace = "http://tempuri.org/";
    settings.FaxDestination = "01012345678";

    using Echo = std::function<std::string(const std::string& request)>;
    struct Case {
        const char* name;
        Echo answer;
    };
    // A line break would end the status line or header early and move the digest into another part
    // of the answer. With spaces instead, the whole request stays in the place the case is about.
    const auto oneLine = [](std::string text) {
        std::replace(text.begin(), text.end(), '\r', ' ');
        std::replace(text.begin(), text.end(), '\n', ' ');
        return text;
    };
    // The request is echoed in a different part of the answer each time, and each answer must make
    // the send fail. The header case has status 200 but stops without the blank line that ends the
    // headers.
    const Case cases[] = {
        {"as the whole answer", [](const std::string& r) { return r; }},
        {"as a 500 body",
         [](const std::string& r) { return LoopbackServer::Response(500, "Error", r); }},
        {"as the reason phrase",
         [&](const std::string& r) { return "HTTP/1.0 500 " + oneLine(r) + "\r\n\r\n"; }},
        {"as the status code",
         [&](const std::string& r) { return "HTTP/1.0 " + oneLine(r) + "\r\n\r\n"; }},
        {"as a header",
         [&](const std::string& r) { return "HTTP/1.0 200 OK\r\nX-Echo: " + oneLine(r) + "\r\n"; }},
        {"in a redirect",
         [&](const std::string& r) {
             // Only the body is put in the address, as it carries the pwd= field.
             return "HTTP/1.0 302 Found\r\nLocation: http://127.0.0.1:1/?" +
                    oneLine(testsupport::BodyOf(r)) + "\r\n\r\n";
         }},
        {"as a body over the cap",
         [](const std::string& r) {
             std::string body;
             // Repeats the request until the body is larger than the cap, so the digest occurs
             // many times on both sides of any place where reading may stop.
             while (body.size() <= fax::kMaxReplyBytes) {
                 body += r;
             }
             return LoopbackServer::Response(200, "OK", body);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each case, so its list of requests starts empty.
        LoopbackServer server([&](Connection& conn) { conn.Send(c.answer(conn.Request())); });
        const fax::Secret digest = fax::PasswordDigest(settings);
        const fax::SendResult sent =
            fax::FaxSender({"127.0.0.1", server.Port(), 2000ms, 2000ms}, settings.ServiceNamespace)
                .Send({settings.AccountSerial.Reveal(),
                       digest.Reveal(),
                       settings.FaxDestination,
                       fax::DocumentContent("doc"),
                       fax::kFaxTitle,
                       {},
                       {}});
        ASSERT_FALSE(sent);
        // An empty reason would pass the search for secrets without showing anything.
        EXPECT_FALSE(sent.error().reason.empty());
        ExpectNoSecret(sent.error().reason);
        // Exactly one request: the failed send was not repeated. It must hold before element 0 is
        // read below.
        ASSERT_EQ(server.Requests().size(), 1u);
        // The digest went out, as the gateway needs it; the password never does.
        EXPECT_THAT(server.Requests()[0], HasSubstr("pwd=" + Digest()));
        EXPECT_THAT(server.Requests()[0], Not(HasSubstr(kPassword)));
    }
}

TEST(Secrets, ClearWipesCredentialsHeldOnTheHeapToo) {
    fax::ServiceSettings s;
    // With 40 letters added the serial has 57 characters and the password 61, too long for the
    // small-string buffer of the common standard libraries, so both are on the heap.
    s.AccountSerial = std::string(kSerial) + std::string(40, 'S');  // past the small-string buffer
    s.AccountPassword = std::string(kPassword) + std::string(40, 'P');
    // Taken before Clear, while the buffers still hold the values, to keep their address and full
    // capacity.
    const std::string_view serial = Buffer(s.AccountSerial);
    const std::string_view password = Buffer(s.AccountPassword);
    s.Clear();
    // Clear keeps the buffers, so their old bytes can still be looked at.
    EXPECT_EQ(s.AccountSerial.Reveal().data(), serial.data());
    // If a buffer had been replaced, the view would point at freed memory and the checks below
    // would be meaningless.
    EXPECT_EQ(s.AccountPassword.Reveal().data(), password.data());
    // Compares the full capacity, since setting the length to zero would only change the first
    // byte.
    EXPECT_EQ(serial, std::string(serial.size(), '\0'));
    EXPECT_EQ(password, std::string(password.size(), '\0'));
}

TEST(Secrets, DestructorWipesThePassword) {
    // A short password lives inside the object, so its bytes stay readable in
    // the storage after the destructor has run.
    alignas(fax::ServiceSettings) unsigned char storage[sizeof(fax::ServiceSettings)];
    // Built inside a plain byte array that outlives it, so the bytes can be looked at once the
    // object is gone.
    auto* s = new (storage) fax::ServiceSettings;
    s->AccountPassword = "sh0rt-pw";
    s->AccountSerial = kSerial;
    // How far the password's characters lie from the start of the array. For a buffer on the heap
    // this falls outside the array's size, a negative distance becoming a huge unsigned number,
    // and the check below stops the test.
    const auto offset = static_cast<std::size_t>(
        reinterpret_cast<const unsigned char*>(s->AccountPassword.Reveal().data()) - storage);
    ASSERT_LT(offset, sizeof storage);  // held inside the object
    // Shows that the offset leads to the password now, so the zeros found later come from the
    // wipe.
    ASSERT_EQ(std::string_view(reinterpret_cast<const char*>(storage + offset), 8), "sh0rt-pw");
    // Called by hand, because an object made with placement new is not destroyed automatically.
    s->~ServiceSettings();
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(storage + offset), 8),
              std::string(8, '\0'));
}

TEST(Secrets, AssigningOrMovingSettingsLeavesNoPasswordBehind) {
    // Short passwords live inside the object: a move copies them and a plain
    // assignment overwrites them in place, so both could leave old bytes.
    struct Case {
        const char* name;
        // The lambdas capture nothing and so convert to plain function pointers. Both objects are
        // passed each time, though move construction needs no target.
        void (*act)(fax::ServiceSettings& source, fax::ServiceSettings& target);
    };
    const Case cases[] = {
        {"move construct",
         [](fax::ServiceSettings& source, fax::ServiceSettings&) {
             // `taken` is gone when the lambda returns; what gets examined is the storage of
             // `source`, which lives on.
             fax::ServiceSettings taken(std::move(source));
             EXPECT_EQ(taken.AccountPassword, "sh0rt-pw");
         }},
        {"move assign",
         [](fax::ServiceSettings& source, fax::ServiceSettings& target) {
             target = std::move(source);
             EXPECT_EQ(target.AccountPassword, "sh0rt-pw");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fax::ServiceSettings source;
        source.AccountPassword = "sh0rt-pw";
        fax::ServiceSettings target;
        target.AccountPassword = "0ld-pw";
        // Taken before the move, while the value is still there. It covers the spare capacity too.
        const std::string_view left = Buffer(source.AccountPassword);
        c.act(source, target);
        // Emptying the source puts a zero over the "s" anyway, so a search for the full password
        // would pass even without a wipe. The probe starts at the second character.
        EXPECT_EQ(left.find("h0rt-pw"), std::string_view::npos);  // [0] becomes the terminator
    }
    // Copy assignment: the target's old password is wiped, not overwritten in part.
    fax::ServiceSettings target;
    // "new" and its terminator would cover only "a-lo" of these 15 characters, so without a wipe
    // "old-pw" would still be readable behind them.
    target.AccountPassword = "a-longer-old-pw";
    const std::string_view old = Buffer(target.AccountPassword);
    fax::ServiceSettings source;
    source.AccountPassword = "new";
    target = source;
    EXPECT_EQ(target.AccountPassword, "new");
    EXPECT_EQ(old.find("old-pw"), std::string_view::npos);
}

// The Secret type itself, by reading the storage it gave up.
TEST(Secret, DestructionWipesAShortValueKeptInsideTheObject) {
    alignas(fax::Secret) unsigned char storage[sizeof(fax::Secret)];
    // The same method as for the settings above, on a bare Secret: placement new, locate the
    // characters, destroy, then read the array.
    auto* secret = new (storage) fax::Secret(std::string_view("sh0rt"));
    const auto offset = static_cast<std::size_t>(
        reinterpret_cast<const unsigned char*>(secret->Reveal().data()) - storage);
    ASSERT_LT(offset, sizeof storage);
    secret->~Secret();
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(storage + offset), 5),
              std::string(5, '\0'));
}

TEST(Secret, GivingUpAValueLeavesNoneOfItsBytes) {
    // Each case gives up `old` in some way; `left` is the storage it was in.
    struct Case {
        const char* name;
        std::string old;
        // Returns whatever took the value over, so it is alive while `left`
        // is read (reading a freed block would tell nothing).
        fax::Secret (*act)(fax::Secret& old);
    };
    // Covers the ways a value is given up: overwritten by another, moved out, or cleared. Long
    // values have 40 + 5 = 45 characters and sit on the heap, short ones inside the object. An
    // empty Secret is returned where nothing took the value over.
    const Case cases[] = {
        {"assign a shorter secret over a long one", std::string(40, 'o') + "ld-pw",
         [](fax::Secret& old) {
             old = fax::Secret(std::string_view("new"));
             EXPECT_EQ(old, "new");
             return fax::Secret();
         }},
        {"assign text over a short one", "0ld-pw",
         [](fax::Secret& old) {
             old = std::string_view("n");
             EXPECT_EQ(old, "n");
             return fax::Secret();
         }},
        {"copy assign", "0ld-pw",
         [](fax::Secret& old) {
             const fax::Secret other(std::string_view("x"));
             old = other;
             EXPECT_EQ(old, "x");
             return fax::Secret();
         }},
        {"move construct from a short one", "0ld-pw",
         [](fax::Secret& old) {
             fax::Secret taken(std::move(old));
             EXPECT_EQ(taken, "0ld-pw");
             return taken;
         }},
        {"move construct from a long one", std::string(40, 'o') + "ld-pw",
         [](fax::Secret& old) {
             fax::Secret taken(std::move(old));
             EXPECT_EQ(taken.size(), 45u);
             return taken;
         }},
        {"move assign", "0ld-pw",
         [](fax::Secret& old) {
             fax::Secret target(std::string_view("t4rget"));
             target = std::move(old);
             EXPECT_EQ(target, "0ld-pw");
             return target;
         }},
        {"clear", "0ld-pw",
         [](fax::Secret& old) {
             old.Clear();
             return fax::Secret();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fax::Secret old(c.old);
        // Must come before the act, which may change where `old` keeps its characters.
        const std::string_view left = Buffer(old);
        const fax::Secret holder = c.act(old);
        // Equal addresses mean that the long value's buffer changed owner. Its bytes now rightly
        // belong to `holder`, so looking for zeros there would be wrong.
        if (holder.Reveal().data() == left.data()) {
            // A heap buffer handed over whole: the value was not copied.
            EXPECT_EQ(holder.size(), c.old.size());
        } else {
            // Every byte past the new value is zero, not merely the probe:
            // a one-byte value and its terminator overwrite the probe's start.
            EXPECT_EQ(left.substr(old.size()).find_first_not_of('\0'), std::string_view::npos)
                << "old storage keeps bytes past the new value";
        }
        // What remains is empty or one of the short new values, at most the three characters of
        // "new"; the old values have six or more.
        EXPECT_TRUE(old.empty() || old.size() < 5);
    }
}

TEST(Secret, TakingAStringWipesTheString) {
    // A short value has to be copied out of the string object, while a long one can be taken over
    // with its buffer.
    for (const std::string& value : {std::string("sh0rt"), std::string(40, 'L') + "ong"}) {
        std::string source = value;
        // Records the string's storage, spare capacity included, before the move can give it away.
        const std::string_view left(source.data(), source.capacity());
        const fax::Secret secret(std::move(source));
        EXPECT_EQ(secret, value);
        EXPECT_TRUE(source.empty());
        // With the same address the secret now owns the buffer and rightly holds the bytes.
        // Otherwise the string's old storage is searched, from the third character on, as emptying
        // the string overwrites its start.
        if (left.data() != secret.Reveal().data()) {  // a short value was copied out
            EXPECT_EQ(left.find("0rt"), std::string_view::npos);
        }
    }
}

TEST(Secret, ComparesWholeValuesAndNeverPrintsThem) {
    const fax::Secret secret{std::string_view(kPassword)};
    EXPECT_EQ(secret, kPassword);
    EXPECT_EQ(secret, fax::Secret(std::string_view(kPassword)));
    // One character too many, one too few and none at all: a comparison that stopped at the
    // shorter length would wrongly accept some of these.
    EXPECT_FALSE(secret == std::string(kPassword) + "x");
    EXPECT_FALSE(secret == std::string_view(kPassword).substr(1));
    EXPECT_FALSE(secret == "");
    EXPECT_TRUE(fax::ConstantTimeEqual("", ""));
    EXPECT_FALSE(fax::ConstantTimeEqual("a", "b"));
    // A trailing zero byte counts: the first text has two bytes, the second has one.
    EXPECT_FALSE(fax::ConstantTimeEqual(std::string_view("a\0", 2), "a"));
    // GoogleTest prints both values when a comparison fails, so without this a failing test on a
    // Secret would put it in the log.
    EXPECT_EQ(::testing::PrintToString(secret), "<secret>");
    EXPECT_EQ(fax::Secret::Joined("ab", "cd"), "abcd");
}

}  // namespace
