#pragma once

#include <engine/containers/container_support.h>
#include <engine/module.h>

#include <atomic>
#include <cstdint>

namespace OndrelEngine
{
class RetiredStorage;

/** One build of a wavetable's band-limited tables: for every length n = 2, 4, … up to the top
    length (twice the harmonics), one table of n samples per wave, starting at numWaves × n floats
    into the samples (wave m at numWaves × n + m × n); the first 2 × numWaves floats are zero. The
    oscillators read it on the audio thread and fetch the newer build once `replaced` is set. */
struct WaveTableBlock
{
    WaveTableBlock() = default;
    ~WaveTableBlock();

    WaveTableBlock (const WaveTableBlock&) = delete;
    WaveTableBlock& operator= (const WaveTableBlock&) = delete;

    /** Wave `wave` (from 0, below numWaves) at `length` (a power of two, 2 … topLength). */
    const float* table (int32_t length, int32_t wave) const noexcept
    {
        return samples + static_cast<int64_t> (numWaves) * length + static_cast<int64_t> (wave) * length;
    }

    int32_t topLength = 0;
    int32_t numWaves = 0;
    int32_t capacity = 0; ///< floats
    /** Set when a newer build took this block's place. */
    std::atomic<bool> replaced{false};
    float* samples = nullptr;       ///< 64-byte aligned
    WaveTableBlock* next = nullptr; ///< the older block
};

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

    /** Builds the tables from the wave data (on the loading thread, under the render lock): the
        default four waves when there is no data, or when the data is not N harmonics with N a
        power of two up to maxHarmonics, W ≥ 1 waves, N × W at most maxValues and all of it
        present (a warning is printed then). The newest block is rewritten when it is large enough,
        else a new one goes in front; the one it replaces is marked, since playing voices may still
        read it, and every older one goes to `retired` (freed at once without a list). Returns
        false when memory runs out (the previous tables stay). */
    bool build (RetiredStorage* retired) noexcept;

    /** The newest tables, or null before the first build. */
    const WaveTableBlock* getTables() const noexcept { return tables; }

    /** The largest harmonic count a build takes (its top length is twice that). */
    static constexpr int32_t maxHarmonics = 4096;
    /** The most harmonics of all waves together a build takes. */
    static constexpr int32_t maxValues = 1 << 20;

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
    bool hasBuildableData() const noexcept;
    bool useDefaultWaves() noexcept;
    WaveTableBlock* blockFor (int32_t floats, RetiredStorage* retired) noexcept;

    WaveTableBlock* tables = nullptr; ///< newest first
};

} // namespace OndrelEngine
