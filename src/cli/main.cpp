#include "cli.h"

#include <clocale>
#include <iostream>
#include <unistd.h>

int main(int argc, char** argv) {
    // Arguments and typed secrets are in the user's character set.
    std::setlocale(LC_ALL, "");
    return lx730::cli::runCli(argc, argv, std::cin, std::cout, std::cerr,
                              isatty(STDIN_FILENO) == 1);
}
