#pragma once

#include <QString>

// A lesson offered for caching and kept in the download lists.
//
// Placeholder: the record's mapping and its request come with the
// download feature; the queue needs its identifier only.
class TLDownLessonsData {
public:
    QString Id;
};
