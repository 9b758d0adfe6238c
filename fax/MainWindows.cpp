// The entry point of a command-line program on Windows: the arguments come
// as UTF-16 and go on as UTF-8, the text the program works in (its output
// reaches a console as UTF-16: fax/Console.h). The program's own main is
// compiled as Utf8Main.

#include <windows.h>

#include <string>
#include <vector>

#include "fax/WindowsText.h"

int Utf8Main(int argc, char** argv);

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    arguments.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i) {
        arguments.push_back(fax::Utf8FromWide(argv[i]));
    }
    std::vector<char*> pointers;
    for (std::string& argument : arguments) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);
    return Utf8Main(argc, pointers.data());
}
