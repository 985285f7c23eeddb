/*
 * Hands control to runMainProgram() and returns its result as exit code.
 */
#include "app/main/startup.h"

int main(int argc, char **argv)
{
    return runMainProgram(argc, argv);
}
