/*
 * Waits, connects, sends one message and hangs up, all on the object's own thread, giving up
 * silently when asked to exit or when the connection fails.
 */
#include "sv_plugin_ready_notification.h"

#include <daw_link/sv_daw_link_messages.h>

SendPluginReadyNotification::SendPluginReadyNotification (int announcePort)
    : juce::Thread ("sv temporary app notification thread"), port (announcePort)
{
}

SendPluginReadyNotification::~SendPluginReadyNotification()
{
    // Stopping also wakes the wait() in run(), and comes first so that run() has finished with the
    // connection before it is closed.
    stopThread (20000);
    disconnect();
}

int SendPluginReadyNotification::getAnnouncePort()
{
    const auto text = juce::SystemStats::getEnvironmentVariable ("SONIVAULT_ANNOUNCE_PORT", {}).trim();

    // Five digits reach at most 99999, so getIntValue() cannot overflow.
    if (text.isNotEmpty() && text.containsOnly ("0123456789") && text.length() <= 5)
    {
        const int value = text.getIntValue();

        if (value >= 1 && value <= 65535)
            return value;
    }

    return dawlink::announcementPort;
}

void SendPluginReadyNotification::run()
{
    // An instance removed within the first second never announces itself.
    wait (delayMs);

    if (threadShouldExit())
        return;

    if (!connectToSocket ("127.0.0.1", port, connectTimeoutMs))
        return;

    if (!threadShouldExit())
        sent = sendValueTree (dawlink::makePluginStartedMessage());

    disconnect();
}
