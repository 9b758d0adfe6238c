#pragma once
// The recipients dialog (发送给…) on Windows: contacts or a whole group
// picked from the phone book, or numbers typed, each checked as it is typed;
// the count and the account's balance, read on a worker as the dialog opens.
// 发送 is offered once every number is good and the balance has been read;
// when it could not be read, sending needs the user's word.

#include <windows.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Ui.h"
#include "appcore/PhoneBookModel.h"
#include "appcore/Recipients.h"
#include "fax/ServiceSettings.h"
#include "journal/PhoneBook.h"

namespace win32 {

/// Control ids of the recipients dialog.
enum : int {
    kRecipientsDocument = 400,
    kRecipientsGroupLabel,
    kRecipientsGroup,
    kRecipientsSearch,
    kRecipientsContacts,
    kRecipientsAddContacts,
    kRecipientsAddGroup,
    kRecipientsOpenBook,
    kRecipientsBookProblem,
    kRecipientsNumbersLabel,
    kRecipientsTyped,
    kRecipientsProblems,
    kRecipientsCount,
    kRecipientsBalance,
};

/// Runs the dialog over `owner` for the document `document` (the path box's
/// text); the balance is read with `settings`. The numbers to send to, or
/// nothing when the user cancelled.
std::optional<std::vector<std::string>> ChooseRecipients(HWND owner,
                                                         const fax::ServiceSettings& settings,
                                                         const std::wstring& document);

}  // namespace win32
