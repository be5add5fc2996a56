#include "lecturepath.h"

bool IsLectureFileName(const std::string& name)
{
    if (name.empty() || name.front() == '/')
        return false;
    // Line breaks would split the download list and log lines; NUL would cut the path.
    if (name.find_first_of(std::string("\0\r\n", 3)) != std::string::npos)
        return false;
    size_t begin = 0;
    while (begin <= name.size()) {
        size_t end = name.find('/', begin);
        if (end == std::string::npos)
            end = name.size();
        if (name.compare(begin, end - begin, "..") == 0)
            return false;
        begin = end + 1;
    }
    return true;
}
