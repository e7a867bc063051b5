// kvtdemo_main.cpp - kvtdemo: the demonstration program on the virtual PC. The machine's own
// options (card, port, sound output, ...) are parsed by the machine; the program behaves the
// same with all of them.
#include "demo/demo_main.h"
#include "virtualpc/run_program.h"

int main(int argc, char** argv) {
    return kvt::run_on_virtual_pc(argc, argv, demo_main);
}
