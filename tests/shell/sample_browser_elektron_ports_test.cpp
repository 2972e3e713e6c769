// The "Elektron" dock of the sample browser for a sampler that is plugged in before the program
// starts: the device manager sees its port while the program starts, before the browser listens
// to it, and tells only of later changes; the browser counts the port it finds at its creation.

#include "sample_browser_fixture.h"

#include <browser/sv_view_stack.h>
#include <common/sv_scoped_environment.h>
#include <elektron/sv_elektron_device_manager.h>
#include <midi/sv_midi_ports.h>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace samplebrowserelektronports
{
/** A loopback MIDI port's file, as a device publishes it: a listening UNIX-domain socket that is
    listed while it exists.
*/
class PublishedLoopbackPort
{
public:
    explicit PublishedLoopbackPort (const juce::File& file) : path (file)
    {
        handle = ::socket (AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const auto text = path.getFullPathName().toStdString();

        if (handle < 0 || text.size() >= sizeof (address.sun_path))
            return;

        std::memcpy (address.sun_path, text.c_str(), text.size() + 1);
        published = ::bind (handle, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0 &&
                    ::listen (handle, 1) == 0;
    }

    ~PublishedLoopbackPort()
    {
        if (handle >= 0)
            ::close (handle);

        path.deleteFile();
    }

    bool published = false;

private:
    const juce::File path;
    int handle = -1;

    JUCE_DECLARE_NON_COPYABLE (PublishedLoopbackPort)
};

class SampleBrowserElektronPortsTest : public samplebrowsertest::SampleBrowserTest
{
protected:
    void SetUp() override
    {
        // Plugged in before the program starts.
        ASSERT_TRUE (input.published && output.published);
        ASSERT_NO_FATAL_FAILURE (SampleBrowserTest::SetUp());
    }

    svtest::TempFolder loopback;
    svtest::ScopedEnvironmentVariable loopbackDir{"SONIVAULT_MIDI_LOOPBACK_DIR",
                                                  loopback.get().getFullPathName()};
    PublishedLoopbackPort input{sv::MidiPorts::getLoopbackInputFile (loopback.get(), "Elektron Digitakt")};
    PublishedLoopbackPort output{sv::MidiPorts::getLoopbackOutputFile (loopback.get(), "Elektron Digitakt")};
};

TEST_F (SampleBrowserElektronPortsTest, APortSeenBeforeTheBrowserListenedAddsTheDock)
{
    auto* manager = content->getServices().elektronDeviceManager.get();
    ASSERT_NE (manager, nullptr);
    ASSERT_TRUE (ElektronDeviceManager::elektronPortPresent (manager->getMidiInputs(), {}))
        << "the manager saw the port while the program started";

    // Nothing has changed since, so nothing more is told: the dock comes from the browser's own look.
    EXPECT_TRUE (browser->getViewStack().getSidebarManager().hasSidebar ("elektron"));
}
} // namespace samplebrowserelektronports
