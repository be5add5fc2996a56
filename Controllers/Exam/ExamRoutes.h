#pragma once

// Installs the routes to the homework, exercise and testpaper pages (routes/ExamRoutes.h); the app calls it at launch.
void installExamRoutes();
