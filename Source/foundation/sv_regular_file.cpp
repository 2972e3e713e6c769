#include "sv_regular_file.h"

#include "sv_audio_file_extent.h"
#include "sv_user_audio_formats.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
/** The reason for a stat of something that is there but is not a regular file. */
juce::Result regularFileKindRefusal (mode_t mode)
{
    if (S_ISDIR (mode))
        return juce::Result::fail ("not a regular file (a folder)");

    if (S_ISFIFO (mode))
        return juce::Result::fail ("not a regular file (a named pipe)");

    if (S_ISSOCK (mode))
        return juce::Result::fail ("not a regular file (a socket)");

    if (S_ISCHR (mode) || S_ISBLK (mode))
        return juce::Result::fail ("not a regular file (a device)");

    return juce::Result::fail ("not a regular file");
}

/** The reason stat() failed, telling a broken or looping link from a missing file. */
juce::Result regularFileStatRefusal (const char* path, int error)
{
    if (error == ELOOP)
        return juce::Result::fail ("the link leads round in a loop");

    struct stat linkInfo;

    if (error == ENOENT && ::lstat (path, &linkInfo) == 0 && S_ISLNK (linkInfo.st_mode))
        return juce::Result::fail ("the link leads to no file");

    if (error == ENOENT || error == ENOTDIR)
        return juce::Result::fail ("file not found");

    return juce::Result::fail ("cannot be read (" + juce::String (std::strerror (error)) + ")");
}

/** A seekable read-only stream on a descriptor that is known to be a regular file; closes it. */
class RegularFileInputStream final : public juce::InputStream
{
public:
    explicit RegularFileInputStream (int descriptorToOwn) : descriptor (descriptorToOwn) {}

    ~RegularFileInputStream() override { ::close (descriptor); }

    juce::int64 getTotalLength() override
    {
        // Asked each time, as juce::FileInputStream does, so that a file still being written grows.
        struct stat info;
        return ::fstat (descriptor, &info) == 0 ? (juce::int64)info.st_size : -1;
    }

    bool isExhausted() override { return position >= getTotalLength(); }

    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        if (newPosition == position)
            return true;

        const auto reached = ::lseek (descriptor, (off_t)newPosition, SEEK_SET);

        if (reached < 0)
            return false;

        position = (juce::int64)reached;
        return position == newPosition;
    }

    int read (void* destination, int maxBytesToRead) override
    {
        jassert (destination != nullptr && maxBytesToRead >= 0);
        auto* bytes = static_cast<char*> (destination);
        int total = 0;

        while (total < maxBytesToRead)
        {
            const auto numRead = ::read (descriptor, bytes + total, (size_t)(maxBytesToRead - total));

            if (numRead < 0 && errno == EINTR)
                continue;

            if (numRead <= 0)
                break;

            total += (int)numRead;
        }

        position += total;
        return total;
    }

private:
    const int descriptor;
    juce::int64 position = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RegularFileInputStream)
};
} // namespace

//==============================================================================
juce::Result checkRegularFile (const juce::File& file)
{
    const auto path = file.getFullPathName();

    if (path.isEmpty())
        return juce::Result::fail ("file not found");

    struct stat info;

    if (::stat (path.toRawUTF8(), &info) != 0)
        return regularFileStatRefusal (path.toRawUTF8(), errno);

    return S_ISREG (info.st_mode) ? juce::Result::ok() : regularFileKindRefusal (info.st_mode);
}

bool isRegularFile (const juce::File& file)
{
    return checkRegularFile (file).wasOk();
}

bool isRealFolder (const juce::File& file)
{
    const auto path = file.getFullPathName();
    struct stat info;
    return path.isNotEmpty() && ::stat (path.toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode);
}

std::unique_ptr<juce::InputStream> openRegularFile (const juce::File& file, juce::Result* outcome)
{
    auto refuse = [outcome] (const juce::Result& why) -> std::unique_ptr<juce::InputStream>
    {
        if (outcome != nullptr)
            *outcome = why;

        return {};
    };

    // Looking first means that nothing but a regular file is ever opened: opening a device can
    // have effects of its own, even without waiting.
    if (const auto checked = checkRegularFile (file); checked.failed())
        return refuse (checked);

    const auto path = file.getFullPathName();
    const auto descriptor = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);

    if (descriptor < 0)
    {
        const auto error = errno;

        if (error == ENXIO) // a socket put in the file's place since the look
            return refuse (regularFileKindRefusal (S_IFSOCK));

        return refuse (error == EACCES ? juce::Result::fail ("no permission to read it")
                                       : regularFileStatRefusal (path.toRawUTF8(), error));
    }

    struct stat info;
    const auto looked = ::fstat (descriptor, &info) == 0;

    if (!looked || !S_ISREG (info.st_mode))
    {
        const auto why =
            looked ? regularFileKindRefusal (info.st_mode) : juce::Result::fail ("cannot be read");
        ::close (descriptor);
        return refuse (why);
    }

    // Reads of a regular file never wait anyway; the flag goes so the descriptor behaves as usual.
    if (const auto flags = ::fcntl (descriptor, F_GETFL); flags >= 0)
        ::fcntl (descriptor, F_SETFL, flags & ~O_NONBLOCK);

    if (outcome != nullptr)
        *outcome = juce::Result::ok();

    return std::make_unique<RegularFileInputStream> (descriptor);
}

namespace
{
/** The reader the format makes of the file, checked and cut to the file; nothing when the format
    cannot read it or its header is one no real file can have. */
std::unique_ptr<juce::AudioFormatReader> createCheckedReader (juce::AudioFormat& format, const juce::File& file,
                                                              std::unique_ptr<juce::InputStream> stream)
{
    // The format deletes the stream itself when it cannot read it.
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (stream.release(), true));

    // A header no real file can have (a shape no buffer can be made for, more audio than a file
    // of this size can hold in its format) is damaged: the file is refused as one that no format
    // can read, not read for as long as the header says.
    if (reader == nullptr || !hasUsableShape (*reader) ||
        claimsMoreThanItsFileCanHold (*reader, file.getSize()))
        return {};

    // Its own stream, so that the reader's position stays where the reader left it.
    if (auto measured = openRegularFile (file))
        reader->lengthInSamples = getLengthTheFileHolds (*reader, *measured);

    return reader;
}
} // namespace

std::unique_ptr<juce::AudioFormatReader>
createRegularFileReader (juce::AudioFormatManager& formats, const juce::File& file, juce::Result* outcome)
{
    auto opened = checkRegularFile (file);
    std::unique_ptr<juce::AudioFormatReader> reader;

    // Each try reads through a stream of its own, opened as every other one: a format keeps or
    // deletes the stream it was given.
    const auto readWith = [&] (juce::AudioFormat& format)
    {
        if (auto stream = openRegularFile (file, &opened))
            reader = createCheckedReader (format, file, std::move (stream));

        return reader != nullptr || opened.failed();
    };

    if (opened.wasOk())
    {
        juce::Array<juce::AudioFormat*> named;

        for (auto* format : formats)
            if (format->canHandleFile (file))
                named.add (format);

        for (auto* format : named)
            if (readWith (*format))
                break;

        // Real libraries hold files saved under another format's extension (an AIFF called
        // ".wav"), which audio editors open by what they hold: where the named formats refuse the
        // file, the format its first bytes belong to tries it. A file whose extension names no
        // format is not audio to the program, and stays so.
        if (reader == nullptr && opened.wasOk() && !named.isEmpty())
        {
            juce::String contentExtension;

            if (auto stream = openRegularFile (file, &opened))
                contentExtension = findAudioExtensionByContent (*stream);

            if (contentExtension.isNotEmpty())
            {
                const auto asContent = file.withFileExtension (contentExtension);

                for (auto* format : formats)
                    if (!named.contains (format) && format->canHandleFile (asContent) && readWith (*format))
                        break;
            }
        }

        if (reader == nullptr && opened.wasOk())
            opened = juce::Result::fail ("not a readable audio file");
    }

    if (outcome != nullptr)
        *outcome = reader != nullptr ? juce::Result::ok() : opened;

    return reader;
}

std::unique_ptr<juce::AudioFormatReader> createRegularFileReader (juce::AudioFormat& format, const juce::File& file,
                                                                  juce::Result* outcome)
{
    auto opened = juce::Result::ok();
    std::unique_ptr<juce::AudioFormatReader> reader;

    if (auto stream = openRegularFile (file, &opened))
    {
        reader = createCheckedReader (format, file, std::move (stream));

        if (reader == nullptr)
            opened = juce::Result::fail ("not a readable audio file");
    }

    if (outcome != nullptr)
        *outcome = opened;

    return reader;
}
