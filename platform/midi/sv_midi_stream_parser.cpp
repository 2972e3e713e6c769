#include "sv_midi_stream_parser.h"

namespace sv
{

namespace
{
constexpr juce::uint8 sysExStart = 0xf0;
constexpr juce::uint8 sysExEnd = 0xf7;

bool isRealTime (juce::uint8 byte) noexcept
{
    return byte >= 0xf8;
}

/** Data bytes after a status byte below F0 (channel messages), or of a system common message. */
int dataBytesFor (juce::uint8 status) noexcept
{
    switch (status & 0xf0)
    {
        case 0xc0:
        case 0xd0:
            return 1;
        case 0xf0:
            break;
        default:
            return 2;
    }

    switch (status)
    {
        case 0xf1: // time code quarter frame
        case 0xf3: // song select
            return 1;
        case 0xf2: // song position
            return 2;
        default: // tune request, and the undefined F4 and F5
            return 0;
    }
}
} // namespace

MidiStreamParser::MidiStreamParser (const juce::String& name) : sourceName (name) {}

void MidiStreamParser::startStatus (juce::uint8 newStatus)
{
    status = newStatus;
    dataNeeded = dataBytesFor (newStatus);
    dataCollected = 0;
    // Only channel messages keep their status for the data bytes that follow.
    statusRepeats = newStatus < 0xf0;
}

void MidiStreamParser::feed (const juce::uint8* bytes, size_t size, double timeStamp,
                             const MessageCallback& onMessage)
{
    for (size_t i = 0; i < size; ++i)
    {
        const auto byte = bytes[i];

        if (isRealTime (byte))
        {
            onMessage (juce::MidiMessage (&byte, 1, timeStamp));
            continue;
        }

        if (inSysEx)
        {
            if (byte < 0x80)
            {
                if (sysExTooLong)
                    continue;

                // Room is kept for the closing F7.
                if ((int)sysEx.size() + 2 > maxSysExBytes)
                {
                    sysExTooLong = true;
                    std::vector<juce::uint8>().swap (sysEx);
                    continue;
                }

                sysEx.push_back (byte);
                continue;
            }

            inSysEx = false;

            if (byte == sysExEnd)
            {
                if (sysExTooLong)
                {
                    juce::Logger::writeToLog ("MIDI " + sourceName +
                                              ": dropped a SysEx message longer than " +
                                              juce::String (maxSysExBytes) + " bytes");
                }
                else
                {
                    sysEx.push_back (sysExEnd);
                    onMessage (juce::MidiMessage (sysEx.data(), (int)sysEx.size(), timeStamp));
                }

                sysEx.clear();
                continue;
            }

            // Any other status byte cuts the SysEx short; what came of it is not a message.
            sysEx.clear();
        }

        if (byte == sysExStart)
        {
            inSysEx = true;
            sysExTooLong = false;
            sysEx.clear();
            sysEx.push_back (sysExStart);
            status = 0;
            statusRepeats = false;
            continue;
        }

        if (byte == sysExEnd)
        {
            // An F7 with no SysEx open ends nothing; like any system message it cancels running status.
            status = 0;
            statusRepeats = false;
            continue;
        }

        if (byte >= 0x80)
        {
            startStatus (byte);

            if (dataNeeded == 0)
            {
                if (byte == 0xf6)
                    onMessage (juce::MidiMessage (&byte, 1, timeStamp));

                status = 0;
            }

            continue;
        }

        if (status == 0)
            continue;

        data[dataCollected++] = byte;

        if (dataCollected < dataNeeded)
            continue;

        const juce::uint8 message[3] = {status, data[0], data[1]};
        onMessage (juce::MidiMessage (message, 1 + dataNeeded, timeStamp));
        dataCollected = 0;

        if (!statusRepeats)
            status = 0;
    }
}

} // namespace sv
