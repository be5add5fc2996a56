// demo-hls-lessons DIR IM_DIR: makes the demo school's HLS and audio lessons in
// DIR and the IM history's photo and voice in IM_DIR (the build runs it;
// demo-school serves both).
#include "demo/HlsLessons.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: demo-hls-lessons DIR IM_DIR\n");
        return 2;
    }
    std::string error;
    if (!demo::makeHlsLessons(argv[1], demo::demoSchoolHlsLessons(), error) ||
        !demo::makeAudioLesson(argv[1], demo::kDemoAudioLesson, 20, error) || !demo::makeImMedia(argv[2], error)) {
        std::fprintf(stderr, "demo-hls-lessons: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
