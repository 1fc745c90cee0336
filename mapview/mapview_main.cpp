/*
 * Hands the command line to mapviewMain with the process's standard output and error streams.
 */
#include <iostream>

#include "mapview.h"

int main(int argc, char** argv) {
    return mapviewMain(argc, argv, std::cout, std::cerr);
}
