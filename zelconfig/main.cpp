#include "zelconfig/configstartup.h"

int main(int argc, char **argv)
{
    return runConfigProgram(argc, argv);
}
