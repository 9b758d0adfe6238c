// faxaccount: the account's operations of the gateway's contract from the command line.

#include <iostream>

#include "faxaccount/AccountCommand.h"

int main(int argc, char** argv) {
    return faxaccount::RunFaxaccount(argc, argv, {std::cout, std::cerr});
}
