#pragma once

#include "sv_test_support.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace svtest
{

/**
    Writes a picture as a PNG file of that name into the test output folder, for a person to look
    at after the run; an earlier file of that name is replaced. Fails the test when the folder or
    the file cannot be written.

    @returns the picture as read back from the file; invalid when it could not be written
*/
inline juce::Image writeTestPicture (const juce::Image& picture, const juce::String& fileName)
{
    const auto folder = getTestOutputFolder();
    EXPECT_TRUE (folder.createDirectory()) << folder.getFullPathName();
    const auto file = folder.getChildFile (fileName);
    file.deleteFile();

    {
        juce::FileOutputStream out (file);
        const auto written = out.openedOk() && juce::PNGImageFormat().writeImageToStream (picture, out);
        EXPECT_TRUE (written) << file.getFullPathName();

        if (!written)
            return {};
    }

    return juce::ImageFileFormat::loadFrom (file);
}

/** A snapshot of the component, its whole bounds at scale 1, written as writeTestPicture() does.

    @returns the snapshot as read back from the file; invalid when it could not be written
*/
inline juce::Image writeTestPicture (juce::Component& component, const juce::String& fileName)
{
    return writeTestPicture (component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f), fileName);
}

} // namespace svtest
