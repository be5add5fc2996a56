#pragma once

#include "recorddownloadimp.h"

#include <QString>

#include <cstdint>
#include <memory>

// The receiver of a download's status and progress (VodDownLoader).
class VodDownSinkDelegate {
public:
    virtual void onStatus(const QString& downloadId, int status) = 0;
    virtual void OnProcess(const char* downloadId, uint8_t nPercent) = 0;

protected:
    ~VodDownSinkDelegate() = default;
};

class VodDownSink;

// The core's download sink: hands each call to its VodDownSink's delegate.
// It must outlive every call the core's download object may make, that is
// until that object is stopped or destroyed.
class IDownloadSinkIOS final : public IDownloadSink {
public:
    explicit IDownloadSinkIOS(VodDownSink& owner) : owner_(owner) {}
    ~IDownloadSinkIOS() override = default;

    void OnStatus(const char* strDownloadID, int nStatus) override;
    void OnProcess(const char* strDownloadID, int nPercent) override;

private:
    VodDownSink& owner_;
};

// The SDK's side of one download: owns its core sink.
class VodDownSink {
public:
    VodDownSink() : psink_(std::make_unique<IDownloadSinkIOS>(*this)) {}
    VodDownSink(const VodDownSink&) = delete;
    VodDownSink& operator=(const VodDownSink&) = delete;

    IDownloadSink* psink() const { return psink_.get(); }
    // Held without ownership; none: the core's calls go nowhere.
    VodDownSinkDelegate* delegate = nullptr;

private:
    std::unique_ptr<IDownloadSinkIOS> psink_;
};
