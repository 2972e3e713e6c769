#pragma once

// A playing world for per-voice modules that change how a voice reads or sustains its sample: the
// voice tests' play fixture (instrument stand-in, group, voice pool) with one second of a 440 Hz
// sine at 44.1 kHz resident in memory, and one module of the test's choice in the group's
// "Filters".

#include "../engine/voice/voice_test_support.h"

#include <engine/filter.h>
#include <engine/sample_pool.h>
#include <engine/stream_server.h>
#include <engine/voice/voice.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace sample_voice
{
using namespace OndrelEngine;

class SampleVoiceTest : public voice_test::PlayFixture
{
protected:
    SamplePool samplePool{std::make_unique<StreamServer> (nullptr, nullptr, false)};
    std::vector<float> data;
    StreamChunk chunk;
    VoiceWorkBuffers work;

    void TearDown() override
    {
        PlayFixture::TearDown();
        sample.preloads = nullptr;
        sample.pool = nullptr;
    }

    /** Puts `module` into the group's "Filters" (the group owns it from then on), prepares the
        group with arenas the module's state fits in and returns a zone over the whole sine. */
    Zone& sineZone (Filter* module, double seconds = 1.0)
    {
        EXPECT_TRUE (containers_test::insertChild (group, "Filters", module, 0));
        const auto frames = static_cast<int32_t> (seconds * 44100.0);
        sample.frames = frames;
        sample.channels = 1;
        sample.encoding = 2;
        sample.format = 32;
        sample.pool = &samplePool;
        data.resize (static_cast<size_t> (frames));

        for (size_t k = 0; k < data.size(); ++k)
            data[k] =
                0.5f * static_cast<float> (std::sin (2.0 * M_PI * 440.0 * static_cast<double> (k) / 44100.0));

        chunk.sample = &sample;
        chunk.start = 0;
        chunk.end = frames;
        chunk.data = reinterpret_cast<uint8_t*> (data.data());
        chunk.bytes = frames * 4;
        chunk.isFloat = true;
        chunk.borrowed = true;
        chunk.state.store (StreamChunk::loaded);
        sample.preloads = &chunk;

        pool.grow (4, module->getVoiceStateBytes());
        group.prepare (context, &host, &pool);
        auto& zone = addZone (group, 0, 127);
        zone.start = 0;
        zone.end = frames;
        return zone;
    }

    /** Renders a voice of `key` block by block into the output bus until it ends or `maxBlocks`
        have run; returns its left channel. */
    std::vector<float> play (Zone& zone, int key, int maxBlocks = 5000)
    {
        auto& voice = startVoice (zone, key, 0);
        std::vector<float> out;

        for (int block = 0; block < maxBlocks; ++block)
        {
            host.output.clear (64);
            const bool playing = voice.render (work, host.output, 64);
            out.insert (out.end(), host.output.channelPointers[0], host.output.channelPointers[0] + 64);

            if (!playing)
                break;
        }

        return out;
    }

    /** The frames up to the last one above -60 dB. */
    static size_t soundingLength (const std::vector<float>& out)
    {
        size_t end = out.size();

        while (end > 0 && std::abs (out[end - 1]) < 1.0e-3f)
            --end;

        return end;
    }

    /** The frequency from the rising zero crossings (interpolated) within [from, to). */
    static double frequencyOf (const std::vector<float>& x, size_t from, size_t to)
    {
        double first = -1.0, last = -1.0;
        int crossings = 0;

        for (size_t i = from + 1; i < to; ++i)
        {
            if (x[i - 1] < 0.0f && x[i] >= 0.0f)
            {
                const double at = static_cast<double> (i - 1) + x[i - 1] / (x[i - 1] - x[i]);
                first = first < 0.0 ? at : first;
                last = at;
                ++crossings;
            }
        }

        return crossings > 1 ? (crossings - 1) * 44100.0 / (last - first) : 0.0;
    }
};
} // namespace sample_voice
