/*
 * Holds the program's single set of window openers, created on first use.
 */
#include "ShellWindows.h"

ShellWindowOpeners &shellWindowOpeners()
{
    static ShellWindowOpeners openers;
    return openers;
}
