/*
 * Keeps one table of hooks for the whole program, built on first use.
 */
#include "untMainServices.h"

TMainWindowServices& MainWindowServices()
{
    static TMainWindowServices services;
    return services;
}
