/*
 * Hands the arguments and standard streams to runWptconv and returns its exit code.
 */
#include <iostream>

#include "wptconvRun.h"

int main(int argc, char** argv) {
    return waypoints::runWptconv(argc, argv, std::cout, std::cerr);
}
