#include <engine/containers/wavetable.h>

#include <cmath>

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
}

Wavetable::~Wavetable()
{
    freeTexts();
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

    constexpr int32_t harmonics = 32;
    constexpr int32_t numWaves = 4;

    if (!setLengthAtLeast (2 + harmonics * numWaves))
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
