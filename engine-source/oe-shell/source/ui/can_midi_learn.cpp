/*
 * Builds the MIDI learn menu from the engine's state at that moment and later turns the chosen
 * item id into an engine call. The two steps share only the parameter index and the item ids.
 */
#include <ui/can_midi_learn.h>

#include <engine/oe_pub.h>

namespace MidiLearnMenu
{
juce::PopupMenu build (const OndrelEngine::OEPub& engine, int parameterIndex)
{
    const auto& parameters = engine.getPublishedParameters();
    // The range test comes before the cast, which would turn -1 into a huge index. A bad index or
    // null entry gives an empty name.
    const auto name = parameterIndex >= 0 && parameterIndex < (int)parameters.size() && parameters[(size_t)parameterIndex] != nullptr
                          ? parameters[(size_t)parameterIndex]->getName()
                          : std::string();
    const auto controller = engine.getMidiControllerOfParameter (parameterIndex);

    juce::PopupMenu menu;
    menu.addItem (parameterName, juce::String::fromUTF8 (name.c_str()), false);

    if (controller < 1)
    {
        menu.addItem (learnOrShowController, "Learn MIDI CC...");
    }
    else
    {
        // Shares its id with the learn item but is disabled, so apply can read that id as a learn
        // request.
        menu.addItem (learnOrShowController, "MIDI CC " + juce::String (controller), false);
        menu.addItem (assignNew, "Assign new CC... ");
        menu.addItem (removeAssignment, "Remove Assignment");
    }

    return menu;
}

void apply (OndrelEngine::OEPub& engine, int parameterIndex, int chosenItem)
{
    if (chosenItem == removeAssignment)
        engine.assignMidiControllerAtPath (-1, nullptr);
    else if (chosenItem == learnOrShowController || chosenItem == assignNew)
        engine.learnMidiController (parameterIndex);
}
} // namespace MidiLearnMenu
