#pragma once

#include <juce_core/juce_core.h>

#include <nlohmann/json.hpp>

#include <array>

//==============================================================================
/**
    One pad of a drum kit: the library sample it plays (file name, item uuid, content
    fingerprint), a note and a volume. A plain JSON object, so that it is written exactly as it
    is held.
*/
class RavuKitPad
{
public:
    /** Empty texts, the all-zero uuid and volume 1.0. */
    RavuKitPad();

    void setFilename (const juce::String& filename);
    void setItemUuid (const juce::Uuid& uuid); ///< stored as 36 lower-case characters with hyphens
    void setFingerprint (const juce::String& fingerprint);
    void setNotes (const juce::String& notes);

    const nlohmann::json& getRecord() const noexcept { return record; }

private:
    nlohmann::json record;
};

//==============================================================================
/**
    A drum kit of 16 pads that point at samples of the user's library, and its ".svdk" file.

    The file is UTF-8 JSON, pretty-printed with four blanks, members in byte order of their
    names, CR LF line ends and no line end after the closing brace. Built and saved by one
    thread; not shared.
*/
class RavuKit
{
public:
    static constexpr int numPads = 16;

    /** "New Kit" with empty author and notes, and 16 default pads. */
    RavuKit();

    /** The pad at this index, or null from numPads on. */
    RavuKitPad* getPad (int index);

    void setName (const juce::String& name);

    /** The kit's own members ("author", "kitName", "notes", and "pads" once saved). */
    nlohmann::json& getRecord() noexcept { return kitRecord; }

    /** The file's text (with "\n" line ends; saveTo writes them as CR LF). */
    std::string toText();

    /** Writes the kit file through a temporary file beside it, so that a failed write keeps
        what was there.

        @returns true when the file was written; false when the target is a folder (then nothing
                 is written) or the write failed
    */
    bool saveTo (const juce::File& file);

private:
    std::array<RavuKitPad, numPads> pads;
    nlohmann::json kitRecord;
};
