/*
 * Makes the two Halvic screens by looking up a named entry point in the module and calling it with
 * the caller's parameters. A failed lookup comes back as the error instead of a screen.
 */
#include "Controllers/Live/HalvicScreens.h"

#include "os/module/ModuleLoader.h"

namespace {

std::variant<os::ViewController*, os::Error> makeScreen(const char* entryName, const QVariantMap& params) {
    std::variant<void*, os::Error> entry = os::modules::entryPoint(kHalvicModuleName, entryName);
    if (const os::Error* error = std::get_if<os::Error>(&entry))
        return *error;
    using Make = os::ViewController* (*)(const QVariantMap&);
    // The entry point is an untyped pointer, so the compiler cannot check this cast: the signature
    // must match the module's function exactly.
    return reinterpret_cast<Make>(std::get<void*>(entry))(params);
}

}  // namespace

std::variant<os::ViewController*, os::Error> makeHalvicLiveScreen(const QVariantMap& liveParams) {
    return makeScreen("tl_halvic_live_screen", liveParams);
}

std::variant<os::ViewController*, os::Error> makeHalvicVodScreen(const QVariantMap& vodParams) {
    return makeScreen("tl_halvic_vod_screen", vodParams);
}
