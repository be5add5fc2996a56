#pragma once

// The recorded-lecture configuration: one process-wide object.
class VodGlobaleConfig {
public:
    static VodGlobaleConfig& sharedInstance();
    VodGlobaleConfig(const VodGlobaleConfig&) = delete;
    VodGlobaleConfig& operator=(const VodGlobaleConfig&) = delete;

    // When set, the login chain also reads the record XML for the lecture's
    // storage, start and end time.
    bool vodTimeFlag() const { return vodTimeFlag_; }
    void setVodTimeFlag(bool flag) { vodTimeFlag_ = flag; }

private:
    VodGlobaleConfig() = default;
    bool vodTimeFlag_ = false;
};
