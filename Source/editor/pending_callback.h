#pragma once

#include "editor_audio_loader.h"

//==============================================================================
/**
    One answer of the editor audio loader on its way to a client: the client, the delivery that
    makes the call, and whether it has been delivered.

    The loader queues answers while it works and delivers them together afterwards, so an answer
    may outlive everything it was made from: the delivery holds its own copy of every value.
*/
class PendingCallback
{
public:
    //==============================================================================
    /**
        The call of Client::audioAvailable with bound values, each of them the delivery's own
        copy (its own reference on the message, its own share of each audio object). Copies of a
        delivery pass exactly the same values. Running it changes nothing in it, and hands the
        client copies that the client may keep after the delivery is gone.
    */
    class Delivery
    {
    public:
        Delivery (EditorAudioLoader::Client* client, const juce::String& message, int errorCode,
                  const juce::Uuid& itemUuid, std::shared_ptr<EditorAudio> processed,
                  std::shared_ptr<EditorAudio> raw, EditorAudioRange audioRange, EditorAudioRange entryRange);

        /** Calls the client. Takes no lock; runs on the calling thread. */
        void operator()() const;

    private:
        EditorAudioLoader::Client* client; // not owned
        juce::String message;
        int errorCode;
        juce::Uuid itemUuid;
        std::shared_ptr<EditorAudio> processed, raw;
        EditorAudioRange audioRange, entryRange;
    };

    //==============================================================================
    /** A queued, undelivered answer. */
    PendingCallback (EditorAudioLoader::Client* client, Delivery delivery);

    /** The client the answer is for (not owned). */
    EditorAudioLoader::Client* getClient() const noexcept { return client; }

    /** True once delivered or withdrawn. */
    bool isDone() const noexcept { return done; }

    /** Withdraws the answer: run() does nothing after this. */
    void markDone() noexcept { done = true; }

    /** Delivers the answer unless it is done, marking it done before the call, so that it is
        delivered at most once even when the client re-enters the loader.
        @returns true when the client was called
    */
    bool run();

private:
    EditorAudioLoader::Client* client;
    Delivery delivery;
    bool done = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PendingCallback)
};
