/*
 * Sizes and clears the sample array whose write position push() then steps through.
 */
#include <engine/audio/float_buffer.h>

#include <algorithm>

namespace OndrelEngine
{
void FloatBuffer::setSize (int32_t mainLength, int32_t guardCount)
{
    mainLength = std::max (0, mainLength);
    guardCount = std::max (0, guardCount);

    if (data == nullptr || mainLength != size || guardCount != guard)
    {
        // The old block goes before the new one is allocated, so the two never exist together.
        data.reset();
        size = mainLength;
        guard = guardCount;
        data = std::make_unique<float[]> (static_cast<size_t> (size) + static_cast<size_t> (guard));
    }

    std::fill (data.get(), data.get() + size + guard, 0.0f);
    position = 0;
}
} // namespace OndrelEngine
