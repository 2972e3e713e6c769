#pragma once

#include <juce_data_structures/juce_data_structures.h>

//==============================================================================
/**
    The audition's shared controls: one value tree of type "controls" that the audition player,
    the audition tempo and the audition toolbars all hold.

    The player makes the tree with "volume" 1 and "userTempo" 120; the toolbars write the lock
    and the speed toggles. The tree is a message-thread object: read and write it there only.
*/
namespace AuditionPlayerUiState
{
/** The tree's type. */
inline const juce::Identifier controls{"controls"};

/** The audition gain (double). */
inline const juce::Identifier volume{"volume"};

/** The tempo the user set, in BPM (double); unsetUserTempo when there is none. */
inline const juce::Identifier userTempo{"userTempo"};

/** Whether the user's tempo wins over the DAW's or the device's (bool). */
inline const juce::Identifier lockToUserTempo{"lockToUserTempo"};

/** Whether the selected track plays at double speed (bool); never true with halfSpeedToggle. */
inline const juce::Identifier doubleSpeedToggle{"doubleSpeedToggle"};

/** Whether the selected track plays at half speed (bool); never true with doubleSpeedToggle. */
inline const juce::Identifier halfSpeedToggle{"halfSpeedToggle"};

/** The "userTempo" value that means the user set no tempo. */
constexpr double unsetUserTempo = 9.0;
} // namespace AuditionPlayerUiState
