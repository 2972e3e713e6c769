#include "sv_elektron_sample_records.h"

#include "sv_device_names.h"

std::string toDeviceString (const juce::String& text)
{
    return elektron::midi_rpc::stringToDeviceName (text);
}

juce::String fromDeviceString (const std::string& deviceText)
{
    return elektron::midi_rpc::deviceNameToString (deviceText);
}

juce::String formatSampleSize (juce::int64 bytes)
{
    if (bytes < 1000)
        return juce::String (bytes);

    const auto withUnit = [] (float amount, const char* unit)
    {
        return (amount < 10.0f ? juce::String (amount, 1) : juce::String ((juce::int64)amount)) + " " + unit;
    };

    float amount = (float)bytes / 1024.0f;

    if (amount < 1000.0f)
        return withUnit (amount, "KB");

    amount /= 1024.0f;

    if (amount < 1000.0f)
        return withUnit (amount, "MB");

    return withUnit (amount / 1024.0f, "GB");
}
