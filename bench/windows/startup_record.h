/*! inherited_standard_handles : a start-up record that hands this process's three standard
 *  handles to a child started with inherited handles, as the launcher does. Its own file, so
 *  that the bare launch baseline links nothing else of the bench support.
 */
#pragma once

#include <windows.h>

STARTUPINFOW inherited_standard_handles();
