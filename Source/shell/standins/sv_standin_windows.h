#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class UserContent;

/*
    Stand-ins for the windows and panels of subsystems that are not built yet; see
    sv_standin_services.h for how stand-ins are replaced.
*/

//==============================================================================
/** Stand-in for the notices shown under the logo while the services start. */
class CopyrightMessageComponent : public juce::Component
{
public:
    explicit CopyrightMessageComponent (juce::StringArray linesToShow);

    /** The lines the main content component shows during start-up. */
    static juce::StringArray getStartupLines();

    /** @internal */
    void paint (juce::Graphics& g) override;

private:
    juce::StringArray lines;
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CopyrightMessageComponent)
};

/** Stand-in for the status-bar panel of the user content scan. */
class UserContentStatusBarComponent : public juce::Component
{
public:
    explicit UserContentStatusBarComponent (UserContent& userContent);
    JUCE_DECLARE_NON_COPYABLE (UserContentStatusBarComponent)
};
