// lumora-capture: plays the host application of the Lumora library from a scenario file.
#include "host/commands/CommandLine.h"

int main(int argc, char** argv) {
    return host::CommandLine::main(argc, argv);
}
