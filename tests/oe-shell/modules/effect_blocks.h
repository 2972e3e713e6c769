#pragma once

#include "module_test_kit.h"

#include <engine/effect.h>
#include <engine/engine_context.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace effect_blocks
{
/** Prepares the effect and runs channel-major input through it on a test bus of as many
    channels, in engine blocks; `beforeBlock`, given the first frame of each block, may change
    rows before that block is run. Returns the output. */
inline std::vector<std::vector<float>> runBlocks (OndrelEngine::Effect& effect,
                                                  module_kit::TestContext& context,
                                                  const std::vector<std::vector<float>>& input,
                                                  const std::function<void (int)>& beforeBlock = {})
{
    constexpr int blockSize = OndrelEngine::EngineContext::engineBlockSize;
    const int frames = static_cast<int> (input.front().size());
    module_kit::TestBus testBus (static_cast<int> (input.size()));
    auto output = input;
    effect.prepare (context.context);

    for (int offset = 0; offset < frames; offset += blockSize)
    {
        const int count = std::min (blockSize, frames - offset);

        if (beforeBlock)
            beforeBlock (offset);

        testBus.load (input, offset, count);
        effect.process (testBus.bus, count);

        for (size_t c = 0; c < input.size(); ++c)
            std::copy_n (testBus.bus.channelPointers[c], count, output[c].data() + offset);
    }

    return output;
}
} // namespace effect_blocks
