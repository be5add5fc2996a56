#pragma once

#include <QString>

// The IM store's file name for the school then configured and the user
// then logged in: "<school API host>_<user id>.sqlite", each part escaped
// as one file-name segment (TLNetAPIClient::pathSegment).
QString TLIMStoreFileName();
