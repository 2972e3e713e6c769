#include "sv_audio_setup.h"

#include <audio/sv_null_audio_device_type.h>
#include <foundation/sv_bounded_xml_reader.h>
#include <zel/zel_data_folders.h>

SvAudioSetup::SvAudioSetup (juce::AudioDeviceManager& deviceManager, const juce::File& file)
    : manager (deviceManager), configFile (file)
{
    JUCE_ASSERT_MESSAGE_THREAD

    registerNullAudioType();
    restore();
    openNullAudioIfNothingIsOpen();

    // Change messages are asynchronous: those sent while restoring still reach this listener,
    // so a restored set-up is written back once (unchanged, or as the manager normalised it).
    manager.addChangeListener (this);
}

SvAudioSetup::~SvAudioSetup()
{
    manager.removeChangeListener (this);
}

juce::File SvAudioSetup::getDefaultConfigFile()
{
    return zel::getEnvironmentDataFolder ("audio.cfg", {}, true);
}

//==============================================================================
void SvAudioSetup::registerNullAudioType()
{
    // Asking for the types first makes the manager create the system's own (ALSA, JACK): it
    // only does so while its list is empty, so adding ours first would hide every sound card.
    for (auto* type : manager.getAvailableDeviceTypes())
        if (type->getTypeName() == SvNullAudioDeviceType::nullTypeName)
            return;

    manager.addAudioDeviceType (std::make_unique<SvNullAudioDeviceType>());
}

void SvAudioSetup::restore()
{
    std::unique_ptr<juce::XmlElement> saved;

    if (configFile.existsAsFile())
        saved = readBoundedXml (configFile);

    const auto* deviceSetup = (saved != nullptr && saved->hasTagName ("DEVICESETUP")) ? saved.get() : nullptr;

    // The result only describes why a device did not open; the fallback below covers that case.
    manager.initialise (0, 2, deviceSetup, true, {}, nullptr);
}

void SvAudioSetup::openNullAudioIfNothingIsOpen()
{
    // Without a sound card the manager opens nothing and reports no error. Neither call below
    // marks the device as chosen, so the saved set-up is not overwritten by the fallback.
    if (manager.getCurrentAudioDevice() != nullptr)
        return;

    if (manager.getCurrentAudioDeviceType() != SvNullAudioDeviceType::nullTypeName)
    {
        manager.setCurrentAudioDeviceType (SvNullAudioDeviceType::nullTypeName, false);
        return;
    }

    auto setup = manager.getAudioDeviceSetup();
    setup.inputDeviceName.clear();
    setup.outputDeviceName = SvNullAudioDeviceType::nullOutputName;
    manager.setAudioDeviceSetup (setup, false);
}

void SvAudioSetup::changeListenerCallback (juce::ChangeBroadcaster*)
{
    auto state = manager.createStateXml();

    if (state == nullptr)
        return;

    juce::XmlElement::TextFormat format;
    format.lineWrapLength = 60;
    format.newLineChars = "\r\n";

    // A failed write (a full disk, a read-only folder) is not worth interrupting anyone for:
    // the next change tries again, and at worst the default device is used at the next start.
    state->writeTo (configFile, format);
}
