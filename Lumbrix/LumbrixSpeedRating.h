#pragma once

#include <QString>

// The network rating both class drivers give from the speed texts of their
// stream-line component: every fifth sample (counted from 1) rates the
// samples since the last rating. A driver keeps one SpeedSamples for the
// whole process; the rule that turns a rating into a status is its own.
namespace LumbrixSpeedRating {

// Network status: 0 good, 1 general, 2 bad.
enum Status : int { Good = 0, General = 1, Bad = 2 };

// Thresholds in KB/s: below `bad` is bad, above `good` is good.
struct Thresholds {
    int bad = 10;
    int good = 18;
};
// The camera picture needs more: 30 and 40 while it is shown outside the
// desktop layout.
Thresholds thresholdsFor(bool cameraShown, int liveMode);

// The process-wide sample counter and KB/s sum of one driver class.
struct SpeedSamples {
    int counter = 1;
    float sum = 0;
};

// What one sample decides.
struct Verdict {
    enum Kind { None, Worse, Better, Average } kind = None;
    float average = 0;  // for Average: the mean of the last five KB/s samples
    float sumBefore = 0;
};

// Takes `speed` (a text such as "512B/s", "12.3KB/s", "1.2MB/s") into
// `samples` and says what it decides: on a rating sample a KB/s text gives
// its Average, a B/s text Worse and an MB/s or GB/s text Better; other
// samples give None. Counts the sample.
Verdict take(SpeedSamples& samples, const QString& speed);

// The status an average gives directly (the recorded class's rule).
int statusOfAverage(float average, const Thresholds& thresholds);
// One step towards bad or good from `status` (the live class's rule):
// the rating never crosses from one end to the other at once.
int worse(int status);
int better(int status);

}  // namespace LumbrixSpeedRating
