/*
 * Runs a reverb of up to sixteen delay lines wired in one of eight ways, replacing a stereo block
 * in place. setLineGains turns the decay settings into gains cached in the lines, so it has to run
 * again when the type, the lengths or the coefficient change. process then picks the run for the
 * type, which for each sample reads the lines, mixes them, writes the mix back and sums weighted
 * taps into both outputs. RandomGlide supplies a smoothly wandering value, and ModulatedTap reads
 * a buffer at a gliding fractional delay.
 */
#include <modules/reverb2_network.h>

#include <engine/random.h>

#include <algorithm>
#include <cmath>

namespace OndrelEngine
{

void ReverbLine::setSize (int32_t length)
{
    // A length of 0 or less, or the present one, keeps the buffer; the line is emptied in every
    // case, which also brings pos back inside a buffer that has shrunk.
    if (length > 0 && length != size)
    {
        samples = std::make_unique<float[]> (static_cast<size_t> (length));
        size = length;
    }

    clear();
}

void ReverbLine::clear() noexcept
{
    if (samples != nullptr)
        std::fill (samples.get(), samples.get() + size, 0.0f);

    pos = 0;
    lowState = 0.0f;
    dampState = 0.0f;
}

//==============================================================================
float RandomGlide::next (int32_t n) noexcept
{
    phase += static_cast<float> (n) * increment;

    // The finished glide's step is added to value before a new step is drawn, so the new glide
    // starts where the old one ended and the output does not jump.
    if (phase >= 1.0f)
    {
        phase -= 1.0f;
        const uint32_t state = drawEngineRandom();
        value += step;

        // Without a range there is nowhere to go (and fmod would give NaN).
        if (range > 0.0f)
        {
            // The draw scales to 0..0.6, so the jump is 0.2 to 0.8 of the range and, wrapped,
            // never lands close to the old value. With range 10, value 7 and jump 5, fmod (12, 10)
            // is 2 and the step is -5.
            const float jump = (static_cast<float> (state & 0x7fffffffu) * 2.7939678e-10f + 0.2f) * range;
            step = std::fmod (jump + value, range) - value;
        }
        else
        {
            step = 0.0f;
        }
    }

    // Smoothstep: value at phase 0, value + step at phase 1, with a slope of 0 at both ends so
    // that successive glides join without a corner.
    return (3.0f - 2.0f * phase) * phase * phase * step + value;
}

// Keeps a pointer to the buffer without owning it, so the buffer must outlive the tap, and bind
// must come before setTarget and read. A rate of 0.5 moves the tap exactly one sample a read.
void ModulatedTap::bind (FloatBuffer& source) noexcept
{
    buffer = &source;
    index = source.position;
    fraction = -0.0f;
    rate = 0.5f;
}

void ModulatedTap::setTarget (float target, float k) noexcept
{
    // The tap's present delay is its distance from position around the ring: with size 1000,
    // position 990 and index 10, -980 becomes 20.
    int32_t d = index - buffer->position;

    if (d < 0)
        d += buffer->getSize();

    // A target beyond the present delay slows the tap so that it falls further behind. With target
    // 110, delay 100 and k 0.01 the rate is 0.45, or 0.9 samples a read; while position steps down
    // one sample a read, the delay grows by 0.1 each time and arrives after 1 / k = 100 reads.
    rate = 0.5f - (target - static_cast<float> (d) - fraction) * 0.5f * k;

    // The limits keep the tap moving between half a sample and two samples a read, however far
    // away the target is.
    if (rate > 1.0f)
        rate = 1.0f;
    else if (!(rate >= 0.25f)) // NaN too
        rate = 0.25f;
}

float ModulatedTap::read() noexcept
{
    const int32_t size = buffer->getSize();
    const float* s = buffer->getData();
    fraction -= 2.0f * rate;

    // Brings fraction back to 0..1, stepping index down once for each whole sample and wrapping at
    // the start of the ring.
    while (fraction < 0.0f)
    {
        if (--index < 0)
            index = size - 1;

        fraction += 1.0f;
    }

    const float f = fraction;
    const float kappa = (f * f - f) * 0.25f;
    // Four-point interpolation whose weights add up to 1: at f = 0 it is s[index + 1] alone, at f
    // = 0.5 the inner samples weigh 0.5625 and the outer ones -0.0625. As index can be size - 1,
    // the data must be readable for three samples past the size.
    return (s[index] + s[index + 3]) * kappa + s[index + 1] * (1.0f - f - kappa) + s[index + 2] * (f - kappa);
}

//==============================================================================
void Reverb2Network::setLineGains (double time, double lowMult, bool negative, bool bypassed) noexcept
{
    const float sigma = negative ? -1.0f : 1.0f;
    // Maps time 0..1 to a gain of 0..1 that rises fastest at the low end: 0.5 gives 0.75.
    float b = static_cast<float> ((2.0 - time) * time);
    float lambda;
    bool lowScales; // the low band is a share of the gain, or a blend toward ±1

    if (bypassed)
    {
        // The low band must be a share here: the blend with a lambda of 0 would give it a gain of
        // ±1, and the lines would ring on instead of falling silent.
        b = 0.0f;
        lambda = 0.0f;
        lowScales = true;
    }
    else if (lowMult < 0.5)
    {
        const auto m = static_cast<float> (lowMult - 0.5);
        // Rises from 0 at lowMult 0 through 0.75 at 0.25 to 1 at 0.5, where the low band's gain
        // equals the high band's and the other branch takes over without a jump.
        lambda = 1.0f - 4.0f * m * m;
        lowScales = true;
    }
    else
    {
        // Falls from 1 at lowMult 0.5 to 0.25 at 1. There a gain of 0.8 gives the low band 1 - 0.2
        // × 0.25 = 0.95, so the lows last longer than the highs.
        lambda = static_cast<float> (1.75 - 1.5 * lowMult);
        lowScales = false;
    }

    // The gain is b to the power of length / 4200, so lines of different lengths lose level at the
    // same rate in time. With b = 0.75, a line of 4200 samples gets 0.75 and one of 2100 gets
    // 0.866. The check on b keeps log away from 0.
    const float logB = b > 0.0f ? std::log (b) : 0.0f;
    const auto gain = [&] (int32_t tableLength)
    { return b > 0.0f ? sigma * std::exp (static_cast<float> (tableLength) * logB / 4200.0f) : 0.0f; };
    const auto low = [&] (float g) { return lowScales ? lambda * g : sigma - (sigma - g) * lambda; };
    const auto set = [&] (ReverbLine& line, float g)
    {
        line.highGain = g;
        line.lowGain = low (g);
    };

    switch (type)
    {
        case 0:
        case 1:
            for (int32_t k = 0; k < numLines; ++k)
                set (lines[k], gain (lengths[k]));
            break;
        case 2:
            // Each loop's gain covers its three lines.
            for (int32_t i = 0; i < 3; ++i)
                set (lines[3 * i + 2], gain (lengths[3 * i] + lengths[3 * i + 1] + lengths[3 * i + 2]));
            break;
        case 6:
        case 7:
            // The first eight lines are allpasses, whose highGain is the allpass coefficient and
            // not a decay; it therefore ignores time and the bypass. Only the lines from 8 on
            // carry the feedback gain.
            for (int32_t k = 0; k < 8; ++k)
                lines[k].highGain = 0.7f * coefficient;
            for (int32_t k = 8; k < numLines; ++k)
                set (lines[k], sigma * b);
            break;
        default:
            // For type 3 this also covers the allpass lines, whose highGain run<3> replaces with
            // p² before its first sample.
            for (auto& line : lines)
                set (line, sigma * b);
            break;
    }
}

// The type is chosen once a block, so that the sample loop is compiled separately for each wiring
// and has no branch on it.
void Reverb2Network::process (float* left, float* right, int32_t n, bool modulated) noexcept
{
    switch (type)
    {
        case 0:
            run<0> (left, right, n, modulated);
            break;
        case 1:
            run<1> (left, right, n, modulated);
            break;
        case 2:
            run<2> (left, right, n, modulated);
            break;
        case 3:
            run<3> (left, right, n, modulated);
            break;
        case 4:
            run<4> (left, right, n, modulated);
            break;
        case 5:
            run<5> (left, right, n, modulated);
            break;
        case 6:
            run<6> (left, right, n, modulated);
            break;
        default:
            run<7> (left, right, n, modulated);
            break;
    }
}

template <int32_t Type>
void Reverb2Network::run (float* left, float* right, int32_t n, bool modulated) noexcept
{
    auto& L = lines;
    const float* gL = leftGains;
    const float* gR = rightGains;
    // One control with a different role in each type: the amount of mixing in 0, allpass strength
    // in 1 and 3, the early level in 4 and the rotation in 5. Types 6 and 7 get it through
    // setLineGains, and type 2 does not use it.
    const float p = coefficient;

    if constexpr (Type == 3)
    {
        // The ring's allpass sections take p² at every block.
        for (int32_t k : {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14})
            L[k].highGain = p * p;
    }

    for (int32_t i = 0; i < n; ++i)
    {
        // Both inputs are taken before the outputs overwrite them. The left one feeds the network;
        // the right one is used only by types 0 and 4.
        const float xL = left[i];
        const float xR = right[i];
        float outL = 0.0f, outR = 0.0f;

        if constexpr (Type == 0)
        {
            // Sixteen lines mixed by a scaled Householder reflection.
            float y[numLines];
            float sum = 0.0f;

            for (int32_t k = 0; k < numLines; ++k)
            {
                y[k] = L[k].readDamped();
                sum += y[k];
            }

            outL = outR = 10.0f * xR;

            for (int32_t k = 0; k < numLines; ++k)
            {
                outL += gL[k] * y[k];
                outR += gR[k] * y[k];
            }

            const float u = 0.25f * xL;
            const float u3[3] = {u, modulate (0, u, modulated), modulate (1, u, modulated)};
            // With p = 1 this is 2/16 of the sum, a true reflection that keeps the energy: sixteen
            // outputs of 1 give q = 2 and are fed back as -1. With p = 0 the lines do not mix at
            // all. The sum needs every line read before the first write.
            const float q = 0.125f * p * sum;

            for (int32_t k = 0; k < numLines; ++k)
                L[k].write (y[k] + u3[k % 3] - q);
        }
        else if constexpr (Type == 1)
        {
            // Sixteen combs, each fed through an allpass nested in its own line.
            const float f = 0.75f * p;
            const float u = 0.25f * xL;
            const float u3[3] = {u, modulate (0, u, modulated), modulate (1, u, modulated)};

            for (int32_t k = 0; k < numLines; ++k)
            {
                const float y = L[k].readDamped();
                // The lines never mix in this type; they meet only in the output sums.
                const float o = y + L[k].nestedAllpass (u3[k % 3] + y, f);
                outL += gL[k] * o;
                outR += gR[k] * o;
            }
        }
        else if constexpr (Type == 2)
        {
            // Three loops of three lines, coupled through their mean.
            const float u = 0.3f * xL;
            float a = L[2].readDamped() + u;
            float b = L[5].readDamped() + u;
            const float e = L[8].readDamped() + u;
            a = modulate (0, a, modulated);
            b = modulate (1, b, modulated);
            const float d0 = L[0].delayed (a);
            const float d1 = L[1].delayed (d0);
            const float d3 = L[3].delayed (b);
            const float d4 = L[4].delayed (d3);
            const float d6 = L[6].delayed (e);
            const float d7 = L[7].delayed (d6);
            // A reflection across the three loops that keeps their energy: d1 = 1 with the others
            // 0 writes 1/3, -2/3 and -2/3, whose squares add up to 1.
            const float m = -(2.0f / 3.0f) * (d1 + d4 + d7);
            L[2].write (d1 + m);
            L[5].write (d4 + m);
            L[8].write (d7 + m);
            const float tap[9] = {a, d0, d1, b, d3, d4, e, d6, d7};

            for (int32_t k = 0; k < 9; ++k)
            {
                outL += gL[k] * tap[k];
                outR += gR[k] * tap[k];
            }
        }
        else if constexpr (Type == 3)
        {
            // A ring of four sections of three allpasses and a delay.
            const float u = 0.25f * xL;
            const float v = modulate (0, L[15].readDamped(), modulated);
            const float a0 = L[0].allpass (v + u);
            const float a1 = L[1].allpass (a0);
            const float a2 = L[2].allpass (a1);
            L[3].write (a2);
            const float r3 = L[3].readDamped();
            const float a4 = L[4].allpass (r3);
            const float a5 = L[5].allpass (a4);
            const float a6 = L[6].allpass (a5);
            L[7].write (a6);
            const float w = modulate (1, L[7].readDamped(), modulated);
            const float a8 = L[8].allpass (w + u);
            const float a9 = L[9].allpass (a8);
            const float a10 = L[10].allpass (a9);
            L[11].write (a10);
            const float r11 = L[11].readDamped();
            const float a12 = L[12].allpass (r11);
            const float a13 = L[13].allpass (a12);
            const float a14 = L[14].allpass (a13);
            L[15].write (a14);
            const float tap[numLines] = {a0, a1, a2, r3, a4, a5, a6, w, a8, a9, a10, r11, a12, a13, a14, v};

            for (int32_t k = 0; k < numLines; ++k)
            {
                outL += gL[k] * tap[k];
                outR += gR[k] * tap[k];
            }
        }
        else if constexpr (Type == 4)
        {
            // Eight early taps of the right input, then an eight-line Hadamard network.
            float earlyL = 0.0f, earlyR = 0.0f;

            for (int32_t k = 0; k < 8; ++k)
            {
                const float e = L[k].delayed (xR);
                earlyL += gL[k] * e;
                earlyR += gR[k] * e;
            }

            const float u = 0.5f * xL;
            float y[8];

            for (int32_t k = 0; k < 8; ++k)
                y[k] = L[8 + k].readDamped();

            y[1] = modulate (0, y[1], modulated);
            y[2] = modulate (1, y[2], modulated);
            outL = p * p * earlyL;
            outR = p * p * earlyR;

            for (int32_t k = 0; k < 8; ++k)
            {
                outL += gL[8 + k] * y[k];
                outR += gR[8 + k] * y[k];
            }

            // The natural-order Hadamard matrix: +1 where r AND t has an even number of bits.
            for (int32_t r = 0; r < 8; ++r)
            {
                float sum = 0.0f;

                for (int32_t t = 0; t < 8; ++t)
                    sum += ((__builtin_popcount (static_cast<unsigned> (r & t)) & 1) == 0) ? y[t] : -y[t];

                // 0.3535 is just under 1/√8, which makes the matrix keep the energy without adding
                // to it; the decay is left to the gains in readDamped.
                L[8 + r].write (u + 0.3535f * sum);
            }
        }
        else if constexpr (Type == 5)
        {
            // A lattice of rotations along a cascade of eight delays, then an eight-line network.
            const float gamma = 1.0f - 0.5858f * p;
            // gamma² + delta² = 1 makes each stage a rotation that keeps the energy. p = 0 gives
            // gamma 1 and delta 0, a plain chain of delays; p = 1 gives about 0.414 and 0.910. The
            // max keeps the root real when gamma passes 1.
            const float delta = std::sqrt (std::max (0.0f, 1.0f - gamma * gamma));
            float y = L[0].delayed (xL);
            float r = gamma * xL - delta * y;
            float in = gamma * y + delta * xL;
            float earlyL = gL[0] * y, earlyR = gR[0] * y;
            float r5 = 0.0f;

            for (int32_t k = 1; k <= 6; ++k)
            {
                y = L[k].delayed (in);
                // Held apart because the next delay's input still needs the old r.
                const float rk = gamma * r - delta * y;
                in = gamma * y + delta * r;
                r = rk;
                earlyL += gL[k] * y;
                earlyR += gR[k] * y;

                if (k == 5)
                    r5 = r;
            }

            const float y7 = L[7].delayed (in);
            const float t7 = delta * y7 + gamma * r;
            earlyL += gL[7] * t7;
            earlyR += gR[7] * t7;

            const float u = 0.3535f * r5;
            float z[8];
            float sum = 0.0f;

            for (int32_t k = 0; k < 8; ++k)
                z[k] = L[8 + k].readDamped();

            z[1] = modulate (0, z[1], modulated);
            z[2] = modulate (1, z[2], modulated);

            for (float zk : z)
                sum += zk;

            // Writing s - z[k] is a reflection with its sign turned: a single z of 1 comes back as
            // -0.75 in its own line and 0.25 in the other seven, which keeps the energy.
            const float s = u + 0.25f * sum;
            outL = gamma * earlyL;
            outR = gamma * earlyR;

            for (int32_t k = 0; k < 8; ++k)
            {
                L[8 + k].write (s - z[k]);
                outL += gL[8 + k] * z[k];
                outR += gR[8 + k] * z[k];
            }
        }
        else if constexpr (Type == 6)
        {
            // Two allpass chains, the first feeding a four-line network.
            float chain[8];
            chain[0] = L[0].allpass (xL);
            chain[1] = L[1].allpass (chain[0]);
            chain[2] = L[2].allpass (chain[1]);
            chain[3] = L[3].allpass (chain[2]);
            chain[4] = L[4].allpass (xL);
            chain[5] = L[5].allpass (chain[4]);
            chain[6] = L[6].allpass (chain[5]);
            chain[7] = L[7].allpass (chain[6]);

            for (int32_t k = 0; k < 8; ++k)
            {
                outL += gL[k] * chain[k];
                outR += gR[k] * chain[k];
            }

            const float y8 = L[8].readDamped();
            const float y9 = modulate (0, L[9].readDamped(), modulated);
            const float y10 = modulate (1, L[10].readDamped(), modulated);
            const float y11 = L[11].readDamped();
            // With the subtractions below, the four writes form a Hadamard matrix scaled by 0.5,
            // and the end of the first chain enters every line at half level. The second chain
            // reaches only the outputs.
            const float s = 0.5f * (y8 + chain[3] + y9 + y10 + y11);
            L[8].write (s);
            L[9].write (s - y9 - y11);
            L[10].write (s - y10 - y11);
            L[11].write (s - y9 - y10);
            const float y[4] = {y8, y9, y10, y11};

            for (int32_t k = 0; k < 4; ++k)
            {
                outL += gL[8 + k] * y[k];
                outR += gR[8 + k] * y[k];
            }
        }
        else
        {
            // Eight lines, each fed back through its own allpass.
            float y[8];
            float sum = 0.0f;

            for (int32_t k = 0; k < 8; ++k)
                y[k] = L[8 + k].readDamped();

            y[1] = modulate (0, y[1], modulated);
            y[2] = modulate (1, y[2], modulated);

            for (float yk : y)
                sum += yk;

            // u - y[k] is the same sign-turned reflection as in type 5, here passing through an
            // allpass before it is written; the outputs take the signal from both sides of that
            // loop.
            const float u = 0.25f * (xL + sum);

            for (int32_t k = 0; k < 8; ++k)
            {
                const float a = L[k].allpass (u - y[k]);
                L[8 + k].write (a);
                outL += gL[8 + k] * y[k] + gL[k] * a;
                outR += gR[8 + k] * y[k] + gR[k] * a;
            }
        }

        left[i] = outL;
        right[i] = outR;
    }
}

} // namespace OndrelEngine
