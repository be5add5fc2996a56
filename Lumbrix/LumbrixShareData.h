#pragma once

// The process-wide choice of the offline folder (see
// LumbrixTools::stringWithDirectory): 0 documents, 1 caches, 2 temporary.
class LumbrixShareData {
public:
    static LumbrixShareData& share();
    // Drops the instance; the next share() makes a new one.
    static void shutdown();

    int cachePath() const { return cachePath_; }
    void setCachePath(int choice) { cachePath_ = choice; }

private:
    int cachePath_ = 0;
};
