// The PG* variables of the environment, which libpq reads for every parameter a connection does not
// name (the server, the session's options, the service file), forgotten by the programs at their
// start. Defined here, in the header, so that the program's start runs it from its own code and
// touches none of the class's code before the first window is painted.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern "C" char** environ;

namespace kousuan::classroom {

// Removes every PG* variable from the environment. Only for a program's start, before any thread.
inline void forgetEnvironment()
{
    std::vector<std::string> names;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view variable(*entry);
        if (variable.rfind("PG", 0) == 0)
            names.emplace_back(variable.substr(0, variable.find('=')));
    }
    for (const std::string& name : names)
        unsetenv(name.c_str());
}

} // namespace kousuan::classroom
