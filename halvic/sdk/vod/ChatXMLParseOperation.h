#pragma once

#include "halvic/sdk/vod/VodChatInfo.h"

#include "os/foundation/Error.h"

#include <QByteArray>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>

// A chunk of a recording's chat XML ("chat" elements holding "ems"
// messages, each with an optional "richtext") read into chat items. Used
// once: made with the bytes, run, read. Messages finished before a parse
// error stay in the result.
class ChatXMLParseOperation {
public:
    explicit ChatXMLParseOperation(QByteArray dataToParse);

    void setErrorHandler(std::function<void(const os::Error&)> handler) { errorHandler_ = std::move(handler); }
    // Parses on the calling thread.
    void main();
    void cancel() { cancelled_ = true; }
    bool isCancelled() const { return cancelled_; }

    const VodChatList& resultChatArray() const { return resultChatArray_; }
    // The elements whose character data is collected.
    const QStringList& elementsToParse() const { return elementsToParse_; }

private:
    QByteArray dataToParse_;
    QStringList elementsToParse_;
    std::function<void(const os::Error&)> errorHandler_;
    std::atomic<bool> cancelled_ = false;
    VodChatList resultChatArray_;
};
