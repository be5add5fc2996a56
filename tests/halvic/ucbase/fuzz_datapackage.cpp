// Operation sequences from the fuzzer against a byte-string model.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "datapackage_ops.h"
#include "logwrapper.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    CLogWrapper::Instance()->SetSink([](int, const char*) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A fresh object per input starts with an empty chain and an empty model, as Run expects.
    PackageModelRun model;
    std::string why;
    if (!model.Run(data, size, &why)) {
        fprintf(stderr, "data package model mismatch: %s\n", why.c_str());
        // abort makes the fuzzer keep this input as a crash.
        abort();
    }
    return 0;
}
