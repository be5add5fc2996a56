/*
 * Creates the one configuration object on first use, thread-safely since C++11.
 */
#include "halvic/sdk/vod/VodGlobaleConfig.h"

VodGlobaleConfig& VodGlobaleConfig::sharedInstance()
{
    static VodGlobaleConfig config;
    return config;
}
