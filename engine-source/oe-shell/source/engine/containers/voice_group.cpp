#include <engine/containers/voice_group.h>

#include <engine/containers/container_support.h>

namespace OndrelEngine
{

namespace
{
using PT = ParameterType;
}

// clang-format off
const Param VoiceGroup::table[] = {
    moduleTypeRow ("VoiceGroup"),
    {"Name", nullptr, 0, 0, 0, 0, 1, PT::Text, 0, nullptr, nullptr},
    {"Max Voices", nullptr, 1, 32, 999, ContainerFlags::structural, 1, PT::Integer, 0, nullptr, nullptr},
    {"Per-Key Voices", nullptr, 0, 0, 999, 0, 1, PT::Integer, 0, "-", nullptr},
    {"Voices", nullptr, 0, 0, 999, 0, 1, PT::Integer, 4, nullptr, nullptr},
    {"Voice Stealing", nullptr, 0, 0, 4, 0, 1, PT::Integer, 0, "Oldest|Newest|Highest|Lowest|Quietest",
     nullptr},
    {"Prefer Released", nullptr, 0, 1, 1, 0, 1, PT::Integer, 1, "Off|On", nullptr},
    {"Exclusive Group", nullptr, 0, 0, 999, 0, 1, PT::Integer, 0, "-", nullptr},
    {"Fade Time", "ms", 0, 10, 10000, 0, 1, PT::Integer, 0, nullptr, nullptr},
    endOfParams,
};
// clang-format on

VoiceGroup::VoiceGroup (void* parentObject) noexcept : Module (parentObject)
{
    void* storage[] = {nullptr,        &name,           &maxVoices,      &perKeyVoices, &voices,
                       &voiceStealing, &preferReleased, &exclusiveGroup, &fadeTime};
    setupParameters (table, storage, false);
}

VoiceGroup::~VoiceGroup()
{
    freeTexts();
}

bool VoiceGroup::setParameter (int32_t row, const ValueRef& ref)
{
    // The voice allocator counts the voices; a count set from outside would no longer match
    // the voices it links, and could run past the integer range.
    if (row == voicesRow)
        return false;

    return Module::setParameter (row, ref);
}

} // namespace OndrelEngine
