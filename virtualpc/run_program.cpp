// run_program.cpp - options, machine, program, exit.
#include "virtualpc/run_program.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "virtualpc/machine_options.h"
#include "console/process_cleanup.h"
#include "virtualpc/virtual_pc.h"

namespace kvt {

// Turns the command line into options, builds the machine from them and runs the program on it;
// help, a bad option or a failed construction returns to the caller before the program starts.
int run_on_virtual_pc(int argc, char** argv, void (*program)(void)) {
    VirtualPcOptions options;
    std::string name = argc > 0 && argv[0] != nullptr ? argv[0] : "kvt";
    // Keeps what follows the last slash: "/usr/bin/demo" gives "demo", and a name without a slash
    // stays whole.
    if (const size_t slash = name.find_last_of('/'); slash != std::string::npos)
        name = name.substr(slash + 1);
    options.programName = name;

    std::string error;
    switch (parse_machine_options(argc, argv, options, error)) {
        case OptionsResult::Help:
            std::fputs(machine_options_help(name).c_str(), stdout);
            return 0;
        case OptionsResult::Error:
            std::fprintf(stderr, "%s: %s (see %s --help)\n", name.c_str(), error.c_str(),
                         name.c_str());
            return 2;
        case OptionsResult::Run:
            break;
    }

    // Comes before the constructor, which may already open the output file.
    cleanup_install_signal_handlers();
    std::unique_ptr<VirtualPc> pc;
    try {
        pc = std::make_unique<VirtualPc>(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), e.what());
        return 1;
    }
    pc->attach();
    program();
    // Does not return: std::exit skips the destructors of locals, so pc is never destroyed here
    // and the output must be finished inside this call.
    pc->exit(0);
}

}  // namespace kvt
