#pragma once

#include <browser/sv_system_context.h>

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    The window in which the user edits one of their collections: name, tags, description and
    cover. It saves through the browser's collections helper and deletes itself when closed.
    Message thread only.
*/
class EditCollectionDialog : public juce::TopLevelWindow
{
public:
    /** @param mode  0 the name focused and selected, 1 the description focused, 3 at once asks
                     for an image file to upload
    */
    EditCollectionDialog (const SystemContext& services, const juce::Uuid& collection, int mode);
    ~EditCollectionDialog() override;

private:
    SystemContext services;
    juce::Uuid collectionId;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditCollectionDialog)
};
