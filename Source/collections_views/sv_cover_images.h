#pragma once

#include <browser/sv_system_context.h>

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    Makes the collection's automatic cover from the covers of the packs its items come from and
    stores it in the collection image library.

    Runs on a pool thread (it may fetch pack covers over the network), never on the message
    thread.

    @returns the image library's name of the stored cover; empty when the collection is gone or
             no image could be made, in which case the collection keeps its cover
*/
juce::String makeAutomaticCollectionCover (const SystemContext& services, const juce::Uuid& collection);
