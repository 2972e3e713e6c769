#include <engine/containers/wavetable.h>

#include <engine/dsp/fft_holder.h>
#include <engine/engine_output.h>
#include <engine/retired_storage.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace OndrelEngine
{

namespace
{
using PT = ParameterType;

int32_t packHarmonic (int32_t real, int32_t imaginary) noexcept
{
    return static_cast<int32_t> ((static_cast<uint32_t> (imaginary & 0xffff) << 16) |
                                 static_cast<uint32_t> (real & 0xffff));
}

int32_t realPart (int32_t packed) noexcept
{
    return static_cast<int16_t> (packed & 0xffff);
}

int32_t imaginaryPart (int32_t packed) noexcept
{
    return static_cast<int16_t> ((static_cast<uint32_t> (packed) >> 16) & 0xffff);
}
} // namespace

// clang-format off
const Param Wavetable::table[] = {
    moduleTypeRow ("Wavetable"),
    {"Name", nullptr, 0, 0, 0, 0, 1, PT::Text, 0, nullptr, nullptr},
    {"Waves", nullptr, -1, 0, 1, ContainerFlags::structural, 0, PT::Integer, 19, nullptr, nullptr},
    endOfParams,
};
// clang-format on

Wavetable::Wavetable (void* parentObject) noexcept : Module (parentObject)
{
    void* storage[] = {nullptr, &name, nullptr};
    setupParameters (table, storage, false);

    // A script may read "Waves" on the audio thread while the list grows.
    if (values != nullptr)
        waves.mirrorInto (values[wavesRow]);

    retireReplacedBlocks (waves, *this);
}

Wavetable::~Wavetable()
{
    // The instrument prepares again (stopping its voices) before a wavetable leaves it.
    while (tables != nullptr)
        delete std::exchange (tables, tables->next);

    freeTexts();
}

WaveTableBlock::~WaveTableBlock()
{
    if (samples != nullptr)
        ::operator delete[](samples, std::align_val_t{64});
}

bool Wavetable::setLengthAtLeast (int64_t wanted) noexcept
{
    if (wanted < 2)
        wanted = 2;

    if (wanted > IntegerList::maximumLength)
        return false;

    const auto newLength = static_cast<int32_t> (wanted);

    if (!waves.reserve (newLength))
        return false;

    // New values are 0, also those uncovered again after a shorter length.
    for (int32_t i = waves.length; i < newLength; ++i)
        waves.data[i] = 0;

    waves.length = newLength;
    return true;
}

bool Wavetable::setParameter (int32_t row, const ValueRef& ref)
{
    if (row == wavesRow && row < parameterCount)
    {
        if (ref.slot < 0 || ref.value == nullptr)
            return false;

        int64_t wanted = waves.length;

        if (ref.slot == 1)
        {
            const int64_t harmonics = waves.length > 0 ? waves.data[0] : 0;
            wanted = 2 + harmonics * *static_cast<const int32_t*> (ref.value);
        }

        if (ref.slot >= wanted)
            wanted = static_cast<int64_t> (ref.slot) + 1;

        if (!setLengthAtLeast (wanted))
            return false;

        waves.publish (values[wavesRow]);
    }

    return Module::setParameter (row, ref);
}

bool Wavetable::setUp() noexcept
{
    if (waves.length > 0)
        return true;

    return useDefaultWaves();
}

bool Wavetable::hasBuildableData() const noexcept
{
    if (waves.length < 2)
        return false;

    const int64_t harmonics = waves.data[0];
    const int64_t count = waves.data[1];

    // The FFT needs a power of two, and N × W sizes blocks of 4 × N × W floats: both are bounded so
    // that a state text's counts can neither overflow the sizes nor ask for gigabytes.
    return harmonics >= 1 && harmonics <= maxHarmonics && (harmonics & (harmonics - 1)) == 0 && count >= 1 &&
           harmonics * count <= maxValues && 2 + harmonics * count <= waves.length;
}

bool Wavetable::useDefaultWaves() noexcept
{
    constexpr int32_t harmonics = 32;
    constexpr int32_t numWaves = 4;
    constexpr int32_t length = 2 + harmonics * numWaves;

    if (!waves.reserve (length) || !waves.setLength (length))
        return false;

    waves.data[0] = harmonics;
    waves.data[1] = numWaves;
    makeWave (0, WaveKind::saw);
    makeWave (1, WaveKind::square);
    makeWave (2, WaveKind::triangle);
    makeWave (3, WaveKind::sine);
    waves.publish (values[wavesRow]);
    return true;
}

WaveTableBlock* Wavetable::blockFor (int32_t floats, RetiredStorage* retired) noexcept
{
    if (tables != nullptr && tables->capacity >= floats)
        return tables;

    auto* block = new (std::nothrow) WaveTableBlock();

    if (block == nullptr)
        return nullptr;

    block->capacity = floats + 64;
    block->samples = static_cast<float*> (::operator new[](
        sizeof (float) * static_cast<size_t> (block->capacity), std::align_val_t{64}, std::nothrow));

    if (block->samples == nullptr)
    {
        delete block;
        return nullptr;
    }

    // Voices may still read the block this one replaces (they move on at their next block); the
    // older ones no voice has read since the previous build, but one that began before it may.
    if (tables != nullptr)
    {
        tables->replaced.store (true, std::memory_order_release);

        for (auto* older = std::exchange (tables->next, nullptr); older != nullptr;)
            RetiredStorage::retireOrFree (retired, std::exchange (older, older->next),
                                          [] (void* storage) noexcept
                                          { delete static_cast<WaveTableBlock*> (storage); });
    }

    block->next = tables;
    tables = block;
    return block;
}

bool Wavetable::build (RetiredStorage* retired) noexcept
{
    if (!hasBuildableData())
    {
        if (waves.length > 0)
        {
            char line[160];
            std::snprintf (
                line, sizeof (line),
                "Wavetable: wave data of %d harmonics and %d waves cannot be built; the four default "
                "waves play instead",
                static_cast<int> (waves.data[0]), static_cast<int> (waves.length >= 2 ? waves.data[1] : 0));
            EngineOutput::printLine (line);
        }

        if (!useDefaultWaves())
            return false;
    }

    const int32_t harmonics = waves.data[0];
    const int32_t numWaves = waves.data[1];
    const int32_t top = 2 * harmonics;
    const int32_t floats = 2 * top * numWaves;

    try
    {
        // Every FFT size is made before the block is touched, so that running out of memory leaves
        // the previous tables whole.
        std::vector<std::unique_ptr<FftHolder>> transforms;
        std::vector<float> spectrum (static_cast<size_t> (top));
        std::vector<float> work (static_cast<size_t> (top));

        for (int32_t n = top; n >= 2; n /= 2)
            transforms.push_back (std::make_unique<FftHolder> (n));

        auto* block = blockFor (floats, retired);

        if (block == nullptr)
            return false;

        block->topLength = top;
        block->numWaves = numWaves;
        std::fill (block->samples, block->samples + block->capacity, 0.0f);

        constexpr double harmonicScale = 1.0 / 65536.0;
        constexpr double pi = 3.14159265358979323846;

        for (int32_t m = 0; m < numWaves; ++m)
        {
            const int32_t* packed = waves.data + 2 + static_cast<int64_t> (m) * harmonics;

            // Harmonic k is bin k of a real FFT of the top length; the last one is its Nyquist
            // value, which the packed layout keeps in the second place.
            spectrum[0] = 0.0f;

            for (int32_t k = 1; k <= harmonics; ++k)
            {
                const auto re = static_cast<float> (realPart (packed[k - 1]) * harmonicScale);
                const auto im = static_cast<float> (-imaginaryPart (packed[k - 1]) * harmonicScale);

                if (k == harmonics)
                {
                    spectrum[1] = re;
                }
                else
                {
                    spectrum[static_cast<size_t> (2 * k)] = re;
                    spectrum[static_cast<size_t> (2 * k + 1)] = im;
                }
            }

            size_t level = 0;

            for (int32_t n = top; n >= 2; n /= 2, ++level)
            {
                // Each level is delayed by half of its sample and lifted toward the top, to match
                // the oscillator's staircase reading; its Nyquist value cannot be rotated and is
                // raised instead.
                work[0] = spectrum[0];
                work[1] = spectrum[1] * 1.55f;

                for (int32_t i = 2; i < n; i += 2)
                {
                    const double angle = i * pi / (2.0 * n);
                    const double lift = 1.0 + (0.74 * i / n) * (0.74 * i / n);
                    const double re = spectrum[static_cast<size_t> (i)];
                    const double im = spectrum[static_cast<size_t> (i + 1)];
                    work[static_cast<size_t> (i)] =
                        static_cast<float> ((re * std::cos (angle) - im * std::sin (angle)) * lift);
                    work[static_cast<size_t> (i + 1)] =
                        static_cast<float> ((re * std::sin (angle) + im * std::cos (angle)) * lift);
                }

                // the harmonics are given for e^(−iωt); a transform that keeps the conjugate
                // sign takes their imaginary parts negated
                if (transforms[level]->isConjugated())
                    for (int32_t i = 3; i < n; i += 2)
                        work[static_cast<size_t> (i)] = -work[static_cast<size_t> (i)];

                transforms[level]->inverseUnscaled (work.data());
                std::copy (work.begin(), work.begin() + n,
                           block->samples + static_cast<int64_t> (numWaves) * n +
                               static_cast<int64_t> (m) * n);

                // The next level's Nyquist value is this level's bin at half its length.
                if (n > 2)
                    spectrum[1] = spectrum[static_cast<size_t> (n / 2)];
            }
        }
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }

    return true;
}

void Wavetable::makeWave (int32_t wave, WaveKind kind) noexcept
{
    const int32_t harmonics = getNumHarmonics();

    if (wave < 0 || harmonics <= 0 || 2 + static_cast<int64_t> (wave + 1) * harmonics > waves.length)
        return;

    int32_t* first = waves.data + 2 + wave * harmonics;

    for (int32_t i = 0; i < harmonics; ++i)
    {
        const int32_t k = i + 1;
        const bool odd = (k & 1) != 0;
        int32_t value = 0;

        switch (kind)
        {
            case WaveKind::silence:
                break;

            case WaveKind::magnitudes:
            {
                const double re = realPart (first[i]);
                const double im = imaginaryPart (first[i]);

                if (i == harmonics - 1)
                {
                    first[i] = packHarmonic (static_cast<int32_t> (std::fmin (std::abs (re), 32767.0)),
                                             static_cast<int32_t> (std::fmin (std::abs (im), 32767.0)));
                    continue;
                }

                value = static_cast<int32_t> (std::fmin (std::sqrt (re * re + im * im), 32767.0));
                break;
            }

            case WaveKind::saw:
                value = static_cast<int32_t> (10457.0 / k);
                break;

            case WaveKind::square:
                value = odd ? static_cast<int32_t> (20865.0 / k) : 0;
                break;

            case WaveKind::triangle:
                if (odd)
                    value = static_cast<int32_t> ((((k - 1) / 2) % 2 == 0 ? 13317.0 : -13317.0) / (k * k));
                break;

            case WaveKind::sine:
                value = k == 1 ? 13317 : 0;
                break;
        }

        first[i] = packHarmonic (value, 0);
    }
}

} // namespace OndrelEngine
