#include "cli/cli.h"
#include "cli/terminal.h"

#include <clocale>
#include <iostream>

int main(int argc, char** argv) {
    // Arguments and typed secrets are in the user's character set.
    std::setlocale(LC_ALL, "");
    return lx730::cli::runCli(argc, argv, std::cin, std::cout, std::cerr,
                              lx730::cli::standardInputIsTerminal());
}
