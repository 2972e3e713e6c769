#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <memory>

/*
    Reading the user's own files without ever waiting on something that is no file.

    A user's folder can hold names that look like audio but are not files: a named pipe (opening
    one for reading waits for a writer, for ever), a socket, a device, a link that leads nowhere
    or round in a loop. juce::File::existsAsFile() answers true for a pipe, a socket and a device,
    and juce::FileInputStream opens a pipe and blocks. Every reader of a user's file (analysis,
    waveform previews, audition, export, dragging out, copying into the library) asks here first,
    and opens through here, so that such a name is refused with a reason instead.

    Symbolic links are followed: a link to a regular file reads as that file.
*/

/** Whether the path names a regular file (a link to one counts). Looks without opening anything,
    so it never blocks. On failure the message says what the path names instead, without the
    file's name (callers put it in front): "file not found", "not a regular file (a named pipe)",
    "not a regular file (a socket)", "not a regular file (a device)", "not a regular file (a
    folder)", "the link leads to no file" or "the link leads round in a loop".
*/
juce::Result checkRegularFile (const juce::File& file);

/** checkRegularFile() as a yes or no. */
bool isRegularFile (const juce::File& file);

/** Whether the path names a folder (a link to one counts). Unlike juce::File::isDirectory(), which
    tests a single bit of the file's mode and so also answers true for a socket and a block device.
*/
bool isRealFolder (const juce::File& file);

/** Opens a regular file for reading; nullptr for anything else, with the reason in outcome when
    given. The file is looked at before it is opened, and opened without waiting, then looked at
    again through the open descriptor: a pipe put in its place in between is still refused, and
    never blocks. The stream can seek and reads as juce::FileInputStream does.
*/
std::unique_ptr<juce::InputStream> openRegularFile (const juce::File& file, juce::Result* outcome = nullptr);

/** What juce::AudioFormatManager::createReaderFor (const juce::File&) does (each registered
    format that takes the file's extension tries it in turn), but on a stream of openRegularFile(),
    so a special file is refused instead of opened. When every format its extension names refuses
    it, the registered format that its content begins like (findAudioExtensionByContent()) tries
    it too, so that an AIFF file called ".wav" or a WAV file called ".aif" reads as what it holds;
    a file whose extension no format takes is never tried. nullptr when the file is not regular or
    no format can read it; outcome, when given, then says why ("not a readable audio file" for the
    second).

    The reader's length is cut to what the file can hold (getLengthTheFileHolds()), so a damaged
    header cannot make it claim more audio than is there; a header no real file can have (a shape
    outside hasUsableShape(), more audio than claimsMoreThanItsFileCanHold() allows) is refused
    as "not a readable audio file". Every reader of a user's audio file opens it here.
*/
std::unique_ptr<juce::AudioFormatReader> createRegularFileReader (juce::AudioFormatManager& formats,
                                                                  const juce::File& file,
                                                                  juce::Result* outcome = nullptr);

/** createRegularFileReader() with the one format given, whatever the file's extension. */
std::unique_ptr<juce::AudioFormatReader> createRegularFileReader (juce::AudioFormat& format,
                                                                  const juce::File& file,
                                                                  juce::Result* outcome = nullptr);

/**
    A user's file as a juce::InputSource whose streams come from openRegularFile(), for whoever
    reads the file later on through a source (a thumbnail). A reader of its file should still be
    made by createRegularFileReader() (getFile()), not from a stream by a format manager, so that
    its length is cut to the file's audio.
*/
class RegularFileInputSource : public juce::InputSource
{
public:
    explicit RegularFileInputSource (const juce::File& fileToRead) : file (fileToRead) {}

    /** A stream of the file, or nullptr when it is no regular file. */
    juce::InputStream* createInputStream() override { return openRegularFile (file).release(); }

    /** A stream of a file beside it, or nullptr when that is no regular file. */
    juce::InputStream* createInputStreamFor (const juce::String& relatedItemPath) override
    {
        return openRegularFile (file.getSiblingFile (relatedItemPath)).release();
    }

    /** The file's path's hash, as juce::FileInputSource gives it. */
    juce::int64 hashCode() const override { return file.hashCode(); }

    const juce::File& getFile() const noexcept { return file; }

private:
    const juce::File file;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RegularFileInputSource)
};
