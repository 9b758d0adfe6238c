#pragma once
// The 通讯录 window on Windows, over appcore's PhoneBookModel: the contacts
// in a virtual list view read a page at a time, a search box and a group
// filter; add, edit and remove contacts; create, rename and remove groups;
// import a CSV file (what it holds and its bad rows shown, nothing stored
// before the user agrees) and export one.

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "appcore/PhoneBookModel.h"

namespace win32 {

/// Control ids of the phone book window and of its small forms.
enum : int {
    kBookGroupLabel = 500,
    kBookGroup,
    kBookSearch,
    kBookList,
    kBookStatus,
    kBookAdd,
    kBookEdit,
    kBookRemove,
    kBookNewGroup,
    kBookRenameGroup,
    kBookRemoveGroup,
    kBookImport,
    kBookExport,
    kFormProblem = 550,
    kFormFirstLabel = 560,  // each field's label, then its box at +10
    kFormFirstField = 570,
};

/// The cells of contact `row` of those `contacts` shows; empty where it
/// cannot be read.
std::vector<std::string> ContactCellsAt(app::PhoneBookModel& contacts, std::int64_t row);
/// Offers 全部联系人, then each of `groups` with its count, in `combo`;
/// choice `chosen` is selected (0: all contacts).
void FillGroupChoice(HWND combo, const std::vector<journal::GroupInfo>& groups, std::size_t chosen);

/// Runs the window over `owner` (modal) on the book at `path`; when the
/// book cannot be used, it says why, naming the file, and changes nothing.
void ShowPhoneBook(HWND owner, const std::filesystem::path& path);

}  // namespace win32
