// demo-lumbrix-media DIR: makes the Lumbrix provider's recorded demo class in
// DIR (the build runs it; demo-school serves it).
#include "demo/LumbrixMedia.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: demo-lumbrix-media DIR\n");
        return 2;
    }
    std::string error;
    if (!demo::makeLumbrixClassMedia(argv[1], demo::demoLumbrixClass(), error)) {
        std::fprintf(stderr, "demo-lumbrix-media: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
