#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace oeprocessortest
{
/** What the host hears of its parameters, in order, from any thread: "<index> value <v>" and
    "<index> begin" / "<index> end" for the gestures. */
struct HostLog : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int index, float value) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        lines.push_back (std::to_string (index) + " value " + juce::String (value, 3).toStdString());
    }

    void parameterGestureChanged (int index, bool starting) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        lines.push_back (std::to_string (index) + (starting ? " begin" : " end"));
    }

    std::vector<std::string> take()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return std::exchange (lines, {});
    }

    size_t size()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return lines.size();
    }

    std::mutex lock;
    std::vector<std::string> lines;
};
} // namespace oeprocessortest
