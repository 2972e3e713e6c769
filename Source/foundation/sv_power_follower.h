#pragma once

/**
    The short-term mean power of a stream of samples: an exponentially decaying sum of squares
    whose decay is given as a half-life, scaled so that a steady input of amplitude a reads a²,
    and the highest such reading since the last read-out, handed out in decibels.

    A plain value type for one thread. Call setHalfLife before the first sample.
*/
class PowerFollower
{
public:
    /** Sets the decay so that the sum halves after halfLifeMs of silence, keeping the current
        normalised power. The product of half-life and rate must be positive and finite; any
        other leaves the follower silent (every later reading is 0 and read-outs give -85 dB).
    */
    void setHalfLife (float halfLifeMs, float sampleRate) noexcept;

    /** Adds one sample and returns the normalised power after it. */
    float processSample (float x) noexcept;

    /** processSample for each sample in order; a count of 0 or less does nothing. */
    void processBlock (const float* samples, int count) noexcept;

    /** The peak since the last read-out as 10 log10 (peak), floored at -85 dB; the peak starts
        again at 0.
    */
    float readPeakDecibels() noexcept;

private:
    float sum = 0.0f;
    float decay = 0.0f;
    float scale = 0.0f;
    float peak = 0.0f;
};
