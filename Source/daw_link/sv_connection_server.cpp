#include "sv_connection_server.h"

SvConnectionServer::SvConnectionServer() : juce::Thread ("DAW link server") {}

SvConnectionServer::~SvConnectionServer()
{
    // A subclass has gone by now, so this can only stop a listener it forgot to stop; the thread
    // must not be left calling createConnectionObject().
    jassert (!isThreadRunning());
    stop();
}

bool SvConnectionServer::beginWaitingForSocket (int portNumber)
{
    stop();

    if (portNumber < 0 || portNumber > 65535)
        return false;

    auto newListener = std::make_unique<juce::StreamingSocket>();

    if (!newListener->createListener (portNumber, "127.0.0.1"))
        return false;

    {
        const juce::ScopedLock sl (listenerLock);
        listener = std::move (newListener);
    }

    startThread();
    return true;
}

void SvConnectionServer::stop()
{
    signalThreadShouldExit();

    {
        // Closing wakes the thread from accept().
        const juce::ScopedLock sl (listenerLock);

        if (listener != nullptr)
            listener->close();
    }

    // The closed listener has woken the thread; it is waited for however long a starved machine
    // takes to run it, as a thread stopped by force ends the program.
    waitForThreadToExit (-1);

    const juce::ScopedLock sl (listenerLock);
    listener.reset();
}

int SvConnectionServer::getBoundPort() const noexcept
{
    const juce::ScopedLock sl (listenerLock);
    return listener != nullptr ? listener->getBoundPort() : -1;
}

void SvConnectionServer::run()
{
    juce::StreamingSocket* socket = nullptr;

    {
        // The listener is only replaced or deleted after this thread has stopped.
        const juce::ScopedLock sl (listenerLock);
        socket = listener.get();
    }

    while (socket != nullptr && !threadShouldExit())
    {
        std::unique_ptr<juce::StreamingSocket> client (socket->waitForNextConnection());

        if (threadShouldExit())
            break;

        if (client == nullptr)
        {
            // accept() failed (for instance when out of file handles): do not spin.
            wait (50);
            continue;
        }

        if (auto* agent = createConnectionObject())
            agent->startWithSocket (std::move (client));
    }
}
