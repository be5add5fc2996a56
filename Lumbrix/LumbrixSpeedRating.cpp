/*
 * Turns a run of speed texts into a rating on every fifth sample; take() keeps its state in the
 * caller's SpeedSamples, and the helpers map a verdict to a status.
 */
#include "Lumbrix/LumbrixSpeedRating.h"

namespace LumbrixSpeedRating {

namespace {
constexpr int kInterval = 5;

// The number a speed text starts with, as the text reads it ("12.3KB/s" 12.3).
float leadingNumber(const QString& text) {
    int end = 0;
    while (end < text.size() && (text.at(end).isDigit() || text.at(end) == QLatin1Char('.')))
        ++end;
    // A text without a leading number gives an empty string, which toFloat() reads as 0.
    return text.left(end).toFloat();
}
}  // namespace

Thresholds thresholdsFor(bool cameraShown, int liveMode) {
    if (cameraShown && liveMode != 2)
        return {30, 40};
    return {10, 18};
}

Verdict take(SpeedSamples& samples, const QString& speed) {
    Verdict verdict;
    // The counter starts at 1, so the fifth call rates; the reset to 0 and the final increment
    // bring it back to 1.
    const bool rating = samples.counter % kInterval == 0;
    if (speed.contains(QLatin1String("KB"))) {
        samples.sum += leadingNumber(speed);
        if (rating) {
            verdict.kind = Verdict::Average;
            verdict.sumBefore = samples.sum;
            // Samples of 10, 20, 30, 40 and 50 KB/s sum to 150 and average 30.
            verdict.average = samples.sum / kInterval;
            samples.counter = 0;
            samples.sum = 0;
        }
    } else if (rating) {
        samples.counter = 0;
        // Bytes per second carry no decimal point; MB/s and GB/s do.
        verdict.kind = speed.contains(QLatin1Char('.')) ? Verdict::Better : Verdict::Worse;
        verdict.sumBefore = samples.sum;
    }
    ++samples.counter;
    return verdict;
}

// An average equal to a threshold is General.
int statusOfAverage(float average, const Thresholds& thresholds) {
    if (average < thresholds.bad)
        return Bad;
    if (average > thresholds.good)
        return Good;
    return General;
}

int worse(int status) { return status == Good ? General : Bad; }
int better(int status) { return status == Bad ? General : Good; }

}  // namespace LumbrixSpeedRating
