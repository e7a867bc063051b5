// run_program.h - running a program on the virtual PC from a main().
#ifndef KVT_VIRTUALPC_RUN_PROGRAM_H
#define KVT_VIRTUALPC_RUN_PROGRAM_H

namespace kvt {

// Parses the machine's options from the command line (machine_options.h; --help prints them
// and gives 0, a bad option is reported on standard error and gives 2), builds the machine
// (an output file that cannot be created is reported and gives 1), attaches it and runs
// program(). The program ends with host_exit(code): the sound is finished (the device plays
// out, a file is completed and renamed; a failure there is reported and makes the code 1),
// the terminal is restored and the process exits with the code. A program that returns
// ends the same way with code 0. Ctrl-C or a terminating signal restores the terminal,
// removes a partial recording and ends the process by that signal.
//
//     int main(int argc, char** argv) { return kvt::run_on_virtual_pc(argc, argv, demo_main); }
int run_on_virtual_pc(int argc, char** argv, void (*program)(void));

}  // namespace kvt

#endif
