#pragma once

#include <engine/modulation/mod_source.h>

namespace OndrelEngine
{

/** A looping waveform of one time unit a cycle (four segments): sine, triangle, square, saws,
    random steps, a drifting random glide and a random step shared by the voices that reach a new
    cycle together. "Rate" is cycles per second, or with "Sync" at "beats" a cycle length in beats
    snapped to a musical fraction. */
class ModSourceLFO : public ModSource
{
public:
    explicit ModSourceLFO (void* owner) noexcept;
    ~ModSourceLFO() override;

    bool setParameter (int32_t row, const ValueRef& ref) override;

    /** The rate row's value x = exp(9.2103405 Rate - 4.6051702): 0.01 .. 100 (1 at 0.5); a stored
        rate outside 0..1 counts as its end. */
    static double rateOf (double normalised) noexcept;

    enum Row : int32_t
    {
        waveRow = 3,
        rateRow,
        syncRow,
        retriggerRow,
        startPhaseRow,
        unipolarRow
    };

    enum Wave : int32_t
    {
        sine = 0,
        triangle,
        square,
        saw,
        random,
        drift,
        sawUp,
        sawExp,
        randomMono,
        numWaves
    };

    static const Param table[];

    int32_t wave = sine;
    double rate = 0.5;
    int32_t unipolar = 0;

private:
    Segment points[5];

    void updateWave() noexcept;
    void updateRate() noexcept;
};

} // namespace OndrelEngine
