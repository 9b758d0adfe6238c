/*
 * Gathers the numbers of a batch from typed text and picked contacts, and words the account
 * balance for the user. SetTyped splits, trims and normalizes the text into good numbers and
 * problems; Numbers merges the good ones with the picked ones afresh on each call, and the count,
 * the readiness check and the send-anyway question build on that. ReadBalance makes the gateway
 * call apart from the model, which only holds the result given to SetBalance.
 */
#include "appcore/Recipients.h"

#include <set>
#include <utility>

#include "appcore/CallText.h"
#include "appcore/WindowText.h"
#include "fax/ReplyExcerpt.h"
#include "fax/SendBatch.h"
#include "fax/SendCommand.h"
#include "fax/SendFax.h"
#include "service/webservice.h"
#include "soapclient/Invoker.h"
#include "soapclient/Utf.h"

namespace app {
namespace {

// The separators of a typed list, as UTF-8.
constexpr std::string_view kSeparators[] = {"\n", ",", ";", "，", "；", "、"};

// The items are views into `text`, which must outlive them. Stepping by single bytes is enough for
// UTF-8: no separator starts with a continuation byte, so none can match inside another character.
// Empty items are kept: "1,,2" gives "1", "" and "2".
std::vector<std::string_view> SplitTyped(std::string_view text) {
    std::vector<std::string_view> items;
    std::size_t start = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t length = 0;
        for (const std::string_view separator : kSeparators) {
            if (text.substr(at).starts_with(separator)) {
                length = separator.size();
                break;
            }
        }
        if (length == 0) {
            ++at;
            continue;
        }
        items.push_back(text.substr(start, at - start));
        at += length;
        start = at;
    }
    items.push_back(text.substr(start));
    return items;
}

std::string_view Trimmed(std::string_view text) {
    // Splitting at "\n" leaves the "\r" of a Windows line break on the item, so it is trimmed like
    // a blank.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

std::string RecipientCountUtf8(std::size_t count) {
    return "共 " + std::to_string(count) + " 个号码";
}

journal::Result<std::vector<std::string>> GroupNumbers(journal::PhoneBook& book,
                                                       std::string_view group) {
    auto members = book.MembersOf(group);
    if (!members) {
        return fax::Unexpected(members.error());
    }
    std::vector<std::string> numbers;
    numbers.reserve(members->size());
    for (journal::Contact& member : *members) {
        numbers.push_back(std::move(member.number));
    }
    return numbers;
}

BalanceRead ReadBalance(const fax::ServiceSettings& settings,
                        const std::optional<fax::Endpoint>& endpoint) {
    // A registry local to this call, so reading the balance does not depend on RegisterContracts
    // having run.
    service::InvokeRegistry registry;
    service::webservice::RegisterWebservice(registry, settings.ServiceNamespace);
    const soapclient::Invoker invoker(registry,
                                      endpoint ? *endpoint : fax::GatewayEndpoint(settings),
                                      settings.ServiceNamespace, soapclient::Binding::Form);
    const fax::Secret digest = fax::PasswordDigest(settings);
    auto serial = soapclient::FromUtf8(settings.AccountSerial.Reveal());
    auto pwd = soapclient::FromUtf8(digest.Reveal());
    if (!serial || !pwd) {
        return fax::Unexpected(std::string("账号序列号不是有效的文字"));
    }
    std::vector<soapclient::Argument> arguments = {*serial, *pwd};
    const auto result = invoker.Call("balance", arguments);
    for (soapclient::Argument& argument : arguments) {
        if (auto* text = std::get_if<service::Text>(&argument)) {
            std::fill(text->begin(), text->end(), u'\0');  // the digest
        }
    }
    if (!result) {
        return fax::Unexpected(CallProblemUtf8(result.error()));
    }
    const auto* text = std::get_if<service::Text>(&*result);
    if (text == nullptr) {
        return fax::Unexpected(std::string("网关的回答无法读懂"));
    }
    // The digest and password go along so that an answer echoing them is not shown with them; one
    // line, because BalanceText sets it into a sentence.
    return fax::CleanPeerText(soapclient::ToUtf8(*text),
                              {digest.Reveal(), settings.AccountPassword.Reveal()},
                              fax::PeerTextForm::OneLine);
}

void RecipientsModel::SetTyped(std::string_view text) {
    typed_.clear();
    problems_.clear();
    std::size_t item = 0;
    for (const std::string_view raw : SplitTyped(text)) {
        const std::string_view typed = Trimmed(raw);
        if (typed.empty()) {
            continue;
        }
        // Counts good and bad items but not blank ones: after a good number and an empty item, a
        // bad one is reported as item 2.
        ++item;
        const auto number = fax::NormalizeFaxNumber(typed);
        if (number) {
            typed_.push_back(*number);
        } else {
            problems_.push_back(BadFaxNumberUtf8(typed, number.error(), item));
        }
    }
}

void RecipientsModel::AddPicked(const std::vector<std::string>& numbers) {
    picked_.insert(picked_.end(), numbers.begin(), numbers.end());
}

std::vector<std::string> RecipientsModel::Numbers() const {
    // Picked numbers come before typed ones, and a number found in both is sent to once.
    std::vector<std::string> all = picked_;
    all.insert(all.end(), typed_.begin(), typed_.end());
    return fax::KeepEachOnce(all).numbers;
}

std::string RecipientsModel::CountText() const {
    const std::size_t count = Numbers().size();
    if (count == 0) {
        return "还没有号码；请从通讯录中选择，或填写传真号码。";
    }
    return RecipientCountUtf8(count);
}

bool RecipientsModel::Ready() const {
    // A single bad item holds back the whole batch, however many good numbers there are.
    return problems_.empty() && !Numbers().empty();
}

void RecipientsModel::SetBalance(BalanceRead balance) {
    balance_ = std::move(balance);
}

std::string RecipientsModel::BalanceText() const {
    // Three states: no value while the read is pending, a value holding the amount, or a value
    // holding the error.
    if (!balance_) {
        return "正在读取账户余额…";
    }
    if (*balance_) {
        return "账户余额：" + **balance_;
    }
    return "无法读取账户余额（" + balance_->error() + "）。";
}

std::optional<std::string> RecipientsModel::SendAnywayQuestion() const {
    // Nothing is returned while the read is pending as well as after it succeeded, so an empty
    // result does not prove that the balance is known.
    if (!balance_ || *balance_) {
        return std::nullopt;
    }
    return "无法读取账户余额（" + balance_->error() + "），不知道余额是否够发这 " +
           std::to_string(Numbers().size()) + " 份传真。\n\n仍要发送吗？";
}

}  // namespace app
