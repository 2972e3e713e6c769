#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

//==============================================================================
/**
    The listing of a folder tree as a byte stream: for every file and folder below the root,
    depth first in the order the file system lists them, the full path in UTF-8 followed by one
    zero byte. Links to folders are listed but not entered; hidden entries are included.

    Only paths are streamed, so the hash of the stream changes when anything below the root is
    added, removed, renamed or moved, and not when a file's content changes. The listing is never
    held in memory: one entry at a time passes through a 16384-byte buffer.

    One thread reads one stream once, from its start.
*/
class IndexHashStream : public juce::InputStream
{
public:
    /** Starts the walk. Throws std::runtime_error when the folder is not an existing folder: a
        missing root must not pass for an empty one (generateHashForDirectory() answers empty).
        @param useReportedTypes  false looks at every entry as on a file system that reports no
                                 entry types (the listing is the same)
    */
    explicit IndexHashStream (const juce::File& folder, bool useReportedTypes = true);
    ~IndexHashStream() override;

    juce::int64 getTotalLength() override { return -1; }
    bool isExhausted() override { return exhausted; }
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64) override { return false; }

    /** Fills the destination from the listing; 0 when the calling thread is asked to exit. */
    int read (void* destination, int maxBytesToRead) override;

private:
    bool loadNextEntry();

    juce::int64 position = 0;
    bool exhausted = false;
    int entryReadPosition = 0;
    int entryLength = 0;
    juce::MemoryBlock entryBuffer;
    juce::String folder;
    const bool useReportedTypes;

    // The folders being read, the root first, each with its path and a separator: each is read
    // once, and only its entries of no reported type are looked at.
    class OpenFolder;
    std::vector<std::unique_ptr<OpenFolder>> openFolders;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IndexHashStream)
};

/** The SHA-256 of the folder's listing as 64 lower-case hex digits; empty (and logged) when the
    listing cannot be read.
*/
juce::String generateHashForDirectory (const juce::File& folder);
