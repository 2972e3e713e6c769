#pragma once

#include <juce_core/juce_core.h>

/**
    An append-only text log: each line is the local time in ISO 8601 form, one blank, the text,
    and CR LF.

    The file is opened and closed for every line, so it is always complete on disk. A file that
    has grown past maxSizeBytes is cut when a logger is made for it, keeping its last part from a
    line boundary. Writes are serialised by the logger's own lock; loggers of different files
    share nothing.
*/
class SimpleFileLogger
{
public:
    /** Opens a log, trims it when it is too large and creates its folder when missing. */
    explicit SimpleFileLogger (const juce::File& logFile);

    /** Appends one line. Safe from any thread. A line that cannot be written is lost. */
    void write (const juce::String& text);

    /** The file this logger appends to. */
    const juce::File& getFile() const noexcept { return file; }

    /** Files larger than this are cut to their last part at construction. */
    static constexpr juce::int64 maxSizeBytes = 524288;

private:
    void trimLogFile();

    juce::CriticalSection lock;
    const juce::File file;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimpleFileLogger)
};
