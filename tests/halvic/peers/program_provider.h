// The demo's Halvic provider of a test program: started once, with the
// options of the first call, and shared by every test of the program.
#ifndef TESTS_HALVIC_PEERS_PROGRAM_PROVIDER_H
#define TESTS_HALVIC_PEERS_PROGRAM_PROVIDER_H

#include <gtest/gtest.h>

#include "demo/halvic/HalvicProvider.h"

namespace hvtest {

inline demo::HalvicProvider& ProgramProvider(const demo::HalvicProvider::Options& inOptions = {})
{
    static demo::HalvicProvider provider;
    static const bool started = [&] {
        const bool ok = provider.Start(inOptions);
        if (!ok)
            ADD_FAILURE() << provider.Error();
        return ok;
    }();
    (void)started;
    return provider;
}

// The provider with its live class and its site.
inline demo::HalvicProvider& ProgramProviderWithLiveClass()
{
    demo::HalvicProvider::Options options;
    options.liveClass = true;
    options.site = true;
    return ProgramProvider(options);
}

}  // namespace hvtest

#endif
