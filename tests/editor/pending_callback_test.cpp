// The loader's queued answers: each delivery passes exactly its own copies of the values it was
// made from, also when copied or run again, and a queued answer is delivered at most once.

#include <editor/editor_audio.h>
#include <editor/pending_callback.h>

#include <gtest/gtest.h>

namespace
{
/** Keeps everything it is handed. */
class DeliveryKeepingClient : public EditorAudioLoader::Client
{
public:
    // The arguments of one audioAvailable call, kept so that whole calls can be compared in one
    // step.
    struct Call
    {
        juce::String message;
        int errorCode;
        juce::Uuid uuid;
        std::shared_ptr<EditorAudio> processed, raw;
        EditorAudioRange audioRange, entryRange;

        // The audio is compared by pointer, not by content: a delivery must hand over the very
        // same EditorAudio object, and a deep copy of it would count as different.
        bool operator== (const Call& other) const
        {
            return message == other.message && errorCode == other.errorCode && uuid == other.uuid &&
                   processed == other.processed && raw == other.raw && audioRange == other.audioRange &&
                   entryRange == other.entryRange;
        }
    };

    juce::String getClientName() override { return "DeliveryKeepingClient"; }

    void audioAvailable (const juce::String& message, int errorCode, const juce::Uuid& itemUuid,
                         std::shared_ptr<EditorAudio> processed, std::shared_ptr<EditorAudio> raw,
                         EditorAudioRange audioRange, EditorAudioRange entryRange) override
    {
        // Storing the shared pointers makes the client a co-owner, so the audio stays alive until
        // calls is cleared.
        calls.push_back ({message, errorCode, itemUuid, processed, raw, audioRange, entryRange});
    }

    std::vector<Call> calls;
};

// The length is the caller's choice so that two audios in one case can be told apart, such as 64
// samples for processed and 128 for raw.
std::shared_ptr<EditorAudio> makeDeliveryAudio (int numSamples)
{
    AudioProcessingSpec spec;
    spec.timebase = {44100.0, 120.0};
    return EditorAudio::create (2, numSamples, spec, AudioSourceKind::preview);
}
} // namespace

TEST (PendingCallbackDelivery, PassesItsOwnCopiesOfEveryValueHoweverOftenItIsCopiedOrRun)
{
    DeliveryKeepingClient client;
    const juce::Uuid item;

    // The first case gives the two audios and the two ranges different values, so a delivery that
    // swapped either pair would fail. The others cover a missing processed audio and a failure
    // with no audio at all.
    const struct
    {
        const char* what;
        juce::String message;
        int errorCode;
        std::shared_ptr<EditorAudio> processed, raw;
        EditorAudioRange audioRange, entryRange;
    } cases[] = {
        {"processed audio", {}, 0, makeDeliveryAudio (64), makeDeliveryAudio (128), {0.5, 2.0}, {0.0, 8.0}},
        {"whole file", {}, 0, nullptr, makeDeliveryAudio (32), {0.0, 0.0}, {0.0, 0.0}},
        {"failure", "audio not available: download error", 3, nullptr, nullptr, {0.0, 0.0}, {1.0, 2.0}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        client.calls.clear();

        // The values handed in go away at once: the delivery must not lean on them.
        auto message = c.message;
        auto processed = c.processed;
        auto raw = c.raw;
        // Held by pointer so that the delivery can be destroyed before the end of the loop body,
        // while the copy and the client's calls live on.
        auto delivery = std::make_unique<PendingCallback::Delivery> (
            &client, message, c.errorCode, item, processed, raw, c.audioRange, c.entryRange);
        message = "changed afterwards";
        processed.reset();
        raw.reset();

        const DeliveryKeepingClient::Call expected{c.message, c.errorCode,  item,        c.processed,
                                                   c.raw,     c.audioRange, c.entryRange};
        (*delivery)();
        // Copied after the first run, which shows that running does not use up the stored values.
        // Original, original again and copy make the three calls expected below.
        const auto copy = *delivery;
        (*delivery)();
        copy();

        ASSERT_EQ (client.calls.size(), 3u);

        for (const auto& call : client.calls)
            EXPECT_TRUE (call == expected);

        // Empty audio is passed as empty shares, not left out.
        EXPECT_EQ (client.calls[0].processed == nullptr, c.processed == nullptr);
        EXPECT_EQ (client.calls[0].raw == nullptr, c.raw == nullptr);

        // What the client kept outlives the deliveries.
        const auto keptUses = c.raw.use_count();
        delivery.reset();

        // An empty pointer has a use count of 0 before and after, so the drop by one can only be
        // checked with real audio. In the first case the case itself, the expected call, the copy,
        // three kept calls and the delivery make 7 owners, and 6 remain.
        if (c.raw != nullptr)
        {
            EXPECT_EQ (c.raw.use_count(), keptUses - 1);
            EXPECT_EQ (client.calls[0].raw->getNumSamples(), c.raw->getNumSamples());
        }
    }
}

TEST (PendingCallbackDelivery, AQueuedAnswerIsDeliveredAtMostOnceAndNotAtAllOnceWithdrawn)
{
    DeliveryKeepingClient client;
    // Both callbacks below are made from this one delivery. It can be run repeatedly, so the limit
    // of one run has to come from the callback's own done state.
    const auto delivery = PendingCallback::Delivery (&client, {}, 0, juce::Uuid(), makeDeliveryAudio (16),
                                                     nullptr, {0.0, 1.0}, {0.0, 1.0});

    PendingCallback once (&client, delivery);
    EXPECT_EQ (once.getClient(), &client);
    EXPECT_FALSE (once.isDone());
    // The result tells whether this call delivered: the first run does, and the second finds the
    // callback done and leaves the client alone.
    EXPECT_TRUE (once.run());
    EXPECT_TRUE (once.isDone());
    EXPECT_FALSE (once.run());
    EXPECT_EQ (client.calls.size(), 1u);

    PendingCallback withdrawn (&client, delivery);
    // Marking it done before any run withdraws the answer, so the client's count stays at the 1
    // from above.
    withdrawn.markDone();
    EXPECT_FALSE (withdrawn.run());
    EXPECT_EQ (client.calls.size(), 1u);
}
