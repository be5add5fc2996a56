#pragma once

#include <QLoggingCategory>

// The classroom screens' one log category: every line of this library goes
// through it, so a run can turn the classroom's lines on or off as a whole
// ("lumbrix.classroom.debug=false").
Q_DECLARE_LOGGING_CATEGORY(lcClassroom)
