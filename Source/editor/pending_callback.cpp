/*
 * Packs one loader answer into a self-contained call and lets it run at most once: the done flag
 * is shared by run() and markDone(), so delivering and withdrawing exclude each other.
 */
#include "pending_callback.h"

//==============================================================================
PendingCallback::Delivery::Delivery (EditorAudioLoader::Client* clientToCall, const juce::String& messageText,
                                     int code, const juce::Uuid& uuid, std::shared_ptr<EditorAudio> processedAudio,
                                     std::shared_ptr<EditorAudio> rawAudio, EditorAudioRange audio,
                                     EditorAudioRange entry)
    : client (clientToCall),
      message (messageText),
      errorCode (code),
      itemUuid (uuid),
      processed (std::move (processedAudio)),
      raw (std::move (rawAudio)),
      audioRange (audio),
      entryRange (entry)
{
}

void PendingCallback::Delivery::operator()() const
{
    // Copies, not references: the client may keep them, or re-enter the loader and so destroy
    // this delivery's queue, while the call is still running.
    client->audioAvailable (juce::String (message), errorCode, juce::Uuid (itemUuid), processed, raw, audioRange,
                            entryRange);
}

//==============================================================================
PendingCallback::PendingCallback (EditorAudioLoader::Client* clientToCall, Delivery deliveryToRun)
    : client (clientToCall), delivery (std::move (deliveryToRun))
{
}

// The client must still exist here. An answer whose client has gone has to be marked done
// beforehand, since the flag is all that keeps the pointer from being used.
bool PendingCallback::run()
{
    if (done)
        return false;

    // Stays set if the delivery throws, so an answer is not retried.
    done = true;
    delivery();
    return true;
}
