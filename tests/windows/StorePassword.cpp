// Keeps a password in the Credential Manager for the Wine run's end-to-end
// check, through the vault the programs read it from; with --has, says
// whether one is kept (status 0) or not (status 3), for the uninstaller's
// check.
// Usage: store_password.exe SERIAL HOST PASSWORD
//        store_password.exe --has SERIAL HOST

#include <iostream>
#include <string_view>

#include "fax/Secret.h"
#include "keyring/PasswordStore.h"

int main(int argc, char** argv) {
    if (argc == 4 && std::string_view(argv[1]) == "--has") {
        const keyring::Answer kept = keyring::PasswordStore().Read(argv[2], argv[3]);
        if (kept.status == keyring::Status::NotFound) {
            return 3;
        }
        if (kept.status != keyring::Status::Ok) {
            std::cerr << "store_password: the Credential Manager refused: " << kept.detail << "\n";
            return 1;
        }
        return 0;
    }
    if (argc != 4) {
        std::cerr << "usage: store_password SERIAL HOST PASSWORD | --has SERIAL HOST\n";
        return 2;
    }
    const keyring::Answer answer =
        keyring::PasswordStore().Write(argv[1], argv[2], fax::Secret(std::string_view(argv[3])));
    if (answer.status != keyring::Status::Ok) {
        std::cerr << "store_password: the Credential Manager refused: " << answer.detail << "\n";
        return 1;
    }
    return 0;
}
