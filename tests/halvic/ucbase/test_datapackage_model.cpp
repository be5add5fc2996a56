/*
 * Feeds 300 random byte strings, each 200 to 2199 bytes long, to the package model as operation
 * sequences; the fixed seed lets a failing run number be reproduced the next time.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "datapackage_ops.h"
#include "logcapture.h"

namespace {

TEST(DataPackageModel, RandomOperationSequencesMatchAByteString) {
    LogCapture quiet;  // consumed-block and lock reports are expected noise here
    std::mt19937 random(20261217);
    for (int run = 0; run < 300; ++run) {
        std::vector<uint8_t> ops(200 + random() % 2000);
        for (auto& op : ops)
            op = static_cast<uint8_t>(random());
        PackageModelRun model;
        std::string why;
        ASSERT_TRUE(model.Run(ops.data(), ops.size(), &why)) << "run " << run << ": " << why;
    }
}

}  // namespace
