/*
 * Runs the check program on its command line, reporting on standard output.
 */
#include <iostream>

#include "ptcheck.h"

int main(int argc, char** argv) {
    return ptcheckMain(argc, argv, std::cout);
}
