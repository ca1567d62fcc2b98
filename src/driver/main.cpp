#include "driver/runModes.h"

int main(int argc, char** argv) { return colvane::runProgram(argc, argv); }
