// Keeps a password in the Credential Manager for the Wine run's end-to-end
// check, through the vault the programs read it from.
// Usage: store_password.exe SERIAL HOST PASSWORD

#include <iostream>
#include <string_view>

#include "fax/Secret.h"
#include "keyring/PasswordStore.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: store_password SERIAL HOST PASSWORD\n";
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
