#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <vector>

namespace sv
{

/**
    Cuts a raw MIDI byte stream, as a socket delivers it in chunks of any size, into complete
    messages.

    SysEx runs from F0 to F7; other messages are as long as their status byte says, and data bytes
    after a channel message repeat its status (running status). Real-time bytes (F8 to FF) are
    messages of their own wherever they arrive, even inside a SysEx. A status byte other than F7
    or a real-time one ends an unfinished SysEx, which is dropped: only complete messages are
    delivered. Data bytes without a status to belong to are ignored.

    A received SysEx longer than maxSysExBytes (F0 and F7 included) is dropped, not delivered,
    and logged through juce::Logger: what arrives comes from outside, and the largest real
    message is far below that.

    Not thread-safe: one reader feeds it.
*/
class MidiStreamParser
{
public:
    static constexpr int maxSysExBytes = 65536;

    using MessageCallback = std::function<void (const juce::MidiMessage&)>;

    /** @param sourceName  names the stream in log lines */
    explicit MidiStreamParser (const juce::String& sourceName);

    /** Parses the next bytes of the stream; calls the callback for each message they complete,
        with the given time stamp.
    */
    void feed (const juce::uint8* data, size_t size, double timeStamp, const MessageCallback& onMessage);

private:
    void startStatus (juce::uint8 status);

    juce::String sourceName;

    // The SysEx being collected; emptied (and its memory given back) once it grows too long.
    std::vector<juce::uint8> sysEx;
    bool inSysEx = false;
    bool sysExTooLong = false;

    // The message being collected outside SysEx: its status (0 when none) and its data bytes.
    juce::uint8 status = 0;
    juce::uint8 data[2] = {};
    int dataNeeded = 0;
    int dataCollected = 0;
    bool statusRepeats = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiStreamParser)
};

} // namespace sv
