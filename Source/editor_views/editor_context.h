#pragma once

#include <audition/sv_item_reference.h>
#include <foundation/sv_app_services.h>

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    The long-lived services that the audition player hands to the loop editor: the library, the
    message bus and the undo manager among the application services (which the editor's effects
    dock works with), the command manager the editor registers its commands with, and the object
    that holds the audition player, which takes the commands the editor does not have.

    The editor keeps its own copy; the services themselves must outlive it. Any of them may be
    null: without a command manager the editor registers no commands, without a message bus it
    shows no effects dock, without a next command target its commands are the last it offers.
*/
struct EditorContext
{
    /** The library, the message bus, the undo manager, the options and the rest. */
    AppServices services;

    /** Where the editor's commands are registered; not owned. */
    juce::ApplicationCommandManager* commandManager = nullptr;

    /** The object that holds the audition player, as a command target: the commands the editor
        does not handle are passed on to it and to the targets it leads on to, up to the editor
        itself (the player's commands lead on to the editor's, which must not go round). Not
        owned.
    */
    juce::ApplicationCommandTarget* nextCommandTarget = nullptr;

    juce::UndoManager* getUndoManager() const noexcept { return services.undoManager; }
    SimpleMessageManager* getMessageBus() const noexcept { return services.messageBus; }
};

//==============================================================================
/**
    What the loop editor asks of the audition player that shows it. The player implements it
    and gives itself to the editor when it creates the editor. Message thread only.
*/
class EditorAuditionPlayer
{
public:
    virtual ~EditorAuditionPlayer() = default;

    /** Told whenever another track is shown: with a solo active (true) the solo moves to the
        shown track alone; without one (false) no track stays soloed. The player's solo
        controls follow.
    */
    virtual void setEditorToggle (bool soloActive) = 0;

    /** Hands the player the source item of the shown track; a reference of no item for a track
        without one.
    */
    virtual void playItemReference (const ItemReference& item) = 0;

    /** Starts playback at a position in seconds into the shown track's loop, counted from
        where playback starts (the track's play offset).
    */
    virtual void jumpToTime (double seconds) = 0;
};
