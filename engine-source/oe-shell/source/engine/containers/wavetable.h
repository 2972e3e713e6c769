#pragma once

#include <engine/containers/container_support.h>
#include <engine/module.h>

#include <cstdint>

namespace OndrelEngine
{

/** The harmonic spectra of a set of waves, from which the wavetable oscillator's band-limited
    tables are built. "Waves": element 0 the number of harmonics N per wave, element 1 the number
    of waves W, then each wave's N harmonics, each a pair of signed 16-bit values (real part in the
    low half, imaginary part in the high half of one integer, harmonic 1 first): 2 + N × W
    values. The instrument keeps its wavetables in "Wavetables" and sets each one up when it is
    inserted. */
class Wavetable : public Module
{
public:
    explicit Wavetable (void* parent) noexcept;
    ~Wavetable() override;

    /** Stores a row. For "Waves", element 1 (the wave count) first sets the length to 2 + N × the
        new count, and a slot at or beyond the length grows the list to that slot + 1; new values
        are 0. A length beyond the bound of variable-length rows is refused. */
    bool setParameter (int32_t row, const ValueRef& ref) override;

    /** Called when the wavetable joins the instrument: a wavetable without wave data gets four
        waves of 32 harmonics (saw, square, triangle, sine: 130 values). Returns false when memory
        runs out. */
    bool setUp() noexcept;

    /** What makeWave fills a wave with. */
    enum class WaveKind
    {
        silence,
        magnitudes, ///< each harmonic but the last becomes its magnitude (at most 32767)
        saw,
        square,
        triangle,
        sine
    };

    /** Fills the harmonics of wave `wave` (from 0; ignored when outside the data). */
    void makeWave (int32_t wave, WaveKind kind) noexcept;

    int32_t getNumHarmonics() const noexcept { return waves.length >= 2 ? waves.data[0] : 0; }
    int32_t getNumWaves() const noexcept { return waves.length >= 2 ? waves.data[1] : 0; }

    enum Row : int32_t
    {
        nameRow = 1,
        wavesRow
    };

    static const Param table[];

    char* name = nullptr;
    IntegerList waves;

private:
    bool setLengthAtLeast (int64_t length) noexcept;
};

} // namespace OndrelEngine
