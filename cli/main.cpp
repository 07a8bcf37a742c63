// SPDX-License-Identifier: MIT
// The command line: fills the conversion settings and runs a conversion.
#include "app/version.h"

#include <CLI/CLI.hpp>
#include <iostream>

int main(int argc, char** argv)
{
    CLI::App app{"hexmoor converts the OS MasterMap Highways Network product into a routable "
                 "\"highways\" layer and \"turns.txt\"."};
    app.name("hexmoor");
    app.set_version_flag("--version", std::string(hexmoor::ProgramVersion()));
    try
    {
        app.parse(argc, argv);
    }
    catch (const CLI::ParseError& e)
    {
        return app.exit(e);
    }
    std::cout << app.help();
    return 0;
}
