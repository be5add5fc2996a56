/*
 * Defines, once for the library, the category object its header declares.
 */
#include "LumbrixClassroom/LumbrixClassroomLog.h"

Q_LOGGING_CATEGORY(lcClassroom, "lumbrix.classroom")
