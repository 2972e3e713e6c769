#pragma once

#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace svtest
{

/**
    Puts a component on the (virtual) desktop, waits until it shows, takes a snapshot and writes
    it as a PNG into the test output folder, for a person to look at after the run.

    @returns the picture as read back from the file; invalid when it could not be written
*/
inline juce::Image snapshotOnDesktop (juce::Component& component, const juce::String& pngName)
{
    component.addToDesktop (0);
    component.setVisible (true);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return component.isShowing(); }));
    pumpMessagesFor (200);
    const auto snapshot = component.createComponentSnapshot (component.getLocalBounds());
    component.removeFromDesktop();

    const auto folder = getTestOutputFolder();
    EXPECT_TRUE (folder.createDirectory().wasOk()) << folder.getFullPathName();
    const auto file = folder.getChildFile (pngName);
    file.deleteFile();

    {
        juce::FileOutputStream out (file);

        if (!out.openedOk() || !juce::PNGImageFormat().writeImageToStream (snapshot, out))
            return {};
    }

    return juce::ImageFileFormat::loadFrom (file);
}

} // namespace svtest
