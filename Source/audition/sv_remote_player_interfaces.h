#pragma once

#include <foundation/sv_message_manager.h>

#include <juce_core/juce_core.h>

#include <vector>

//==============================================================================
/** One running DAW plug-in instance, as its port file describes it. */
struct RemotePluginInstance
{
    /** The instance's name, as the plug-in wrote it. */
    juce::String name;

    /** The loopback port the instance listens on. */
    int port = 0;

    /** The host program's description, as the plug-in wrote it. */
    juce::String host;

    /** When the instance started, in milliseconds since 1970. */
    juce::int64 creationTime = 0;
};

//==============================================================================
/**
    The player that plays through a DAW plug-in instance over the plug-in link, as the status bar
    reaches it.

    Everything here may be called from any thread unless noted: the player guards its state
    itself. What the plug-in sends (its host description above all) is whatever the peer chose
    to send, so callers treat it as untrusted text.
*/
class RemotePreviewPlayerInterface
{
public:
    /** Bus message 44, posted by the audition player whenever the plug-in connection changes:
        connected, disconnected, or ready to play. No payload.
    */
    using ConnectionChangedMessage = SimpleMessageManager::MessageNoContent<44>;

    RemotePreviewPlayerInterface() = default;
    virtual ~RemotePreviewPlayerInterface() = default;

    /** True while the interprocess connection to a plug-in is open. */
    virtual bool isConnected() const = 0;

    /** True when connected and the plug-in reported that it can play now. */
    virtual bool isReadyToPlay() const = 0;

    /** The host description the plug-in sent, read under the player's lock; empty before any. */
    virtual juce::String getHostDescription() const = 0;

    /** Closes the connection, and queues the player's own follow-up to a disconnection on its
        message-thread queue. Message thread.
    */
    virtual void disconnect() = 0;

    /** Starts a background connection to the instance's port on the loopback interface; the
        outcome arrives later as bus message 44.
    */
    virtual void connectToPlugin (const RemotePluginInstance& instance) = 0;

private:
    JUCE_DECLARE_NON_COPYABLE (RemotePreviewPlayerInterface)
};

//==============================================================================
/**
    Watches the plug-in port folder on its own thread and keeps the list of the running plug-in
    instances found there.

    The listeners are called on the scanning thread after each scan, from the last added to the
    first, with the listener list's lock held, so a listener that has been removed is never called
    afterwards. The instance list has a lock of its own, never held during a scan's probes, so a
    listener (or the message thread) may read the list at any time without waiting.
*/
class RemotePreviewPlayerManagerInterface
{
public:
    //==============================================================================
    /** Told after each scan. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** A scan has finished (whether or not the list changed). Called on the manager's
            scanning thread with the listener lock held: do only quick, thread-safe work here.
        */
        virtual void pluginListChanged() = 0;
    };

    RemotePreviewPlayerManagerInterface() = default;
    virtual ~RemotePreviewPlayerManagerInterface() = default;

    //==============================================================================
    /** A copy of the instance list, taken under the lock. Any thread. */
    virtual std::vector<RemotePluginInstance> getPlugins() const = 0;

    /** The number of listed instances, read under the lock. Any thread. */
    virtual int getNumPlugins() const = 0;

    /** Adds a listener (once), under the lock. Any thread. */
    virtual void addListener (Listener* listener) = 0;

    /** Removes a listener under the lock; once this returns it is not called again. Any thread. */
    virtual void removeListener (Listener* listener) = 0;

    /** Wakes the scanning thread to rescan at once. Any thread. */
    virtual void wakeUp() = 0;

private:
    JUCE_DECLARE_NON_COPYABLE (RemotePreviewPlayerManagerInterface)
};

//==============================================================================
/** The loop editor's render thread, as far as the choice of output is concerned. */
class EditorRenderThreadInterface
{
public:
    EditorRenderThreadInterface() = default;
    virtual ~EditorRenderThreadInterface() = default;

    /**
        Stores the mode, updates the remote player and queues the render command that switches
        the output between the local player and the DAW plug-in's remote player.

        @param shouldUseRemotePlayer  false plays on the application's own audio device again
        @param secondFlag             passed on to the render command; the status bar passes false
    */
    virtual void setUseRemotePlayer (bool shouldUseRemotePlayer, bool secondFlag) = 0;

    /** Logs "EditorRenderThread::pause", marks the thread paused and queues the stop of every
        source that is playing, so that a preview goes quiet (at the end of a drag out, for
        instance). Message thread.
    */
    virtual void pause() = 0;

private:
    JUCE_DECLARE_NON_COPYABLE (EditorRenderThreadInterface)
};

//==============================================================================
/**
    The services of the audition player that reach the DAW link: the ones it hands to the status
    bar's connect button, which copies this value. None is owned; whoever builds the value keeps
    each service alive for as long as any copy is in use.
*/
struct RemotePlayerServices
{
    SimpleMessageManager& messageBus;
    RemotePreviewPlayerInterface& remotePlayer;
    RemotePreviewPlayerManagerInterface& manager;
    EditorRenderThreadInterface& renderThread;
};
