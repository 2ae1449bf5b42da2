/*
 * Defines a member function with an empty body, so calling it changes nothing.
 */
#include "NameTables.h"

void NameTables::finish()
{
}
