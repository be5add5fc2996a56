#pragma once

#include <QString>

// The title of a message viewer, by its key in the kit's strings table.
QString QVDisplayTitle(const char* key);
