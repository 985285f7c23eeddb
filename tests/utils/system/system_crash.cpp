/*
 * Kills its own process through System::crash(), for a parent process to observe.
 */
#include "zel/utils/system.h"

int main()
{
    zel::System system;
    system.crash();
    return 0; // never reached
}
