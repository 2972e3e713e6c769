/*
 * Fills a folder with two real sound files, a link to one of them, and entries that look like
 * sound files but cannot be read as such: a pipe, a socket, a device and broken links. endsWithin
 * runs code over such a folder on a second thread and tells whether it finished in time. A reader
 * stuck on the pipe is freed through the release function, for which releaseBlockedReaders()
 * serves.
 */
#include "sv_special_files.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace svtest
{
namespace
{
bool writeToneWav (const juce::File& file, double frequency)
{
    constexpr double rate = 44100.0;
    // Half a second of mono sound: 44100 / 2 = 22050 samples.
    juce::AudioBuffer<float> tone (1, (int)(rate / 2));

    for (int i = 0; i < tone.getNumSamples(); ++i)
        tone.setSample (0, i,
                        0.5f * (float)std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate));

    // A JUCE file output stream appends to an existing file, so an old one has to go first.
    file.deleteFile();
    auto stream = file.createOutputStream();

    if (stream == nullptr)
        return false;

    // The stream stays owned here until a writer exists, since a failed createWriterFor leaves it
    // with the caller.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        juce::WavAudioFormat().createWriterFor (stream.get(), rate, 1, 16, {}, 0));

    if (writer == nullptr)
        return false;

    stream.release(); // the writer owns it now
    return writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
}

bool makeSymbolicLink (const juce::String& target, const juce::File& link)
{
    // The target is stored as given and need not exist; a relative one is resolved from the link's
    // own folder.
    return ::symlink (target.toRawUTF8(), link.getFullPathName().toRawUTF8()) == 0;
}

/** A socket file stays on disk after its socket is closed. */
bool makeSocketFile (const juce::File& file)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const auto path = file.getFullPathName().toStdString();

    // The path must fit with its closing zero, so one exactly as long as sun_path is refused too.
    if (path.size() >= sizeof (address.sun_path))
        return false;

    std::memcpy (address.sun_path, path.c_str(), path.size() + 1);
    const auto handle = ::socket (AF_UNIX, SOCK_STREAM, 0);

    if (handle < 0)
        return false;

    const auto bound = ::bind (handle, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0;
    ::close (handle);
    return bound;
}
} // namespace

//==============================================================================
SpecialFileTree::SpecialFileTree (const juce::File& folderToFill) : folder (folderToFill)
{
    realNames = {"kick.wav", "snare.wav"};
    specials = {
        {"pipe.wav", "not a regular file (a named pipe)"}, {"socket.wav", "not a regular file (a socket)"},
        {"zero.wav", "not a regular file (a device)"},     {"dangling.wav", "the link leads to no file"},
        {"loop a.wav", "the link leads round in a loop"},  {"loop b.wav", "the link leads round in a loop"}};

    // The chain stops at the first step that fails, leaving made false and the later entries
    // absent. mkfifo, symlink and bind refuse a name already taken, so the folder must not hold
    // these entries beforehand.
    made = folder.createDirectory().wasOk() && writeToneWav (folder.getChildFile (realNames[0]), 220.0) &&
           writeToneWav (folder.getChildFile (realNames[1]), 440.0) &&
           makeSymbolicLink (realNames[0], folder.getChildFile (getLinkToRealName())) &&
           ::mkfifo (folder.getChildFile ("pipe.wav").getFullPathName().toRawUTF8(), 0644) == 0 &&
           makeSocketFile (folder.getChildFile ("socket.wav")) &&
           makeSymbolicLink ("/dev/zero", folder.getChildFile ("zero.wav")) &&
           makeSymbolicLink ("gone.wav", folder.getChildFile ("dangling.wav")) &&
           makeSymbolicLink ("loop b.wav", folder.getChildFile ("loop a.wav")) &&
           makeSymbolicLink ("loop a.wav", folder.getChildFile ("loop b.wav"));
}

void SpecialFileTree::releaseBlockedReaders() const
{
    for (const auto& special : specials)
    {
        const auto path = folder.getChildFile (special.name).getFullPathName();
        struct stat info;

        // lstat looks at the entry itself, so links such as the one to the device are passed over
        // instead of followed.
        if (::lstat (path.toRawUTF8(), &info) != 0 || !S_ISFIFO (info.st_mode))
            continue;

        // Without a reader this fails at once (ENXIO) instead of waiting.
        if (const auto writer = ::open (path.toRawUTF8(), O_WRONLY | O_NONBLOCK); writer >= 0)
            ::close (writer);
    }
}

bool endsWithin (std::chrono::milliseconds limit, const std::function<void()>& body,
                 const std::function<void()>& release)
{
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;

    std::thread runner (
        [&]
        {
            body();
            const std::lock_guard<std::mutex> guard (lock);
            done = true;
            ended.notify_all();
        });

    bool inTime = false;

    {
        std::unique_lock<std::mutex> guard (lock);
        // The flag is tested as well as the signal, so a body that ends before this wait begins is
        // still noticed.
        inTime = ended.wait_for (guard, limit, [&] { return done; });
    }

    // Released again and again: the body may block on one pipe after another.
    while (!inTime)
    {
        // Called without the lock held, so the body's thread can set done meanwhile.
        if (release != nullptr)
            release();

        std::unique_lock<std::mutex> guard (lock);

        if (ended.wait_for (guard, std::chrono::milliseconds (200), [&] { return done; }))
            break;
    }

    // The thread uses this function's locals by reference, so it must end before they go. The
    // function therefore returns only after the body does, however late.
    runner.join();
    // Whether the first wait sufficed: with a limit of 1000 ms, a body freed at 1200 ms still
    // gives false.
    return inTime;
}

} // namespace svtest
