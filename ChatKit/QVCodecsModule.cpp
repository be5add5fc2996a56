/*
 * Fetches a codec entry point's address by name through the module loader.
 */
#include "ChatKit/QVCodecsModule.h"

#include "os/module/ModuleLoader.h"

std::variant<void*, os::Error> chatKitCodecsEntry(const char* entry) {
    return os::modules::entryPoint(kChatKitCodecsModuleName, entry);
}
