#pragma once

#include <juce_events/juce_events.h>

#include <deque>
#include <functional>
#include <map>

/**
    The application's message bus: numbered notifications between parts that do not know each
    other.

    Any thread posts a message; the bus delivers it later on the message thread, never inside
    post(). Messages are delivered one at a time in posting order, and each reaches every handler
    of its number, the most recently registered first, before the next message is taken.

    Each number stands for one payload type. A handler reads the payload through a checked cast,
    so a message posted with the wrong payload type for its number is refused (and reported in
    debug builds) rather than misread.

    @code
    using ColourSchemeChanged = SimpleMessageManager::MessageNoContent<3>;
    using ItemSaved = SimpleMessageManager::Message<2, juce::Uuid>;

    SimpleHandler<ItemSaved> onSaved { bus, [this] (const juce::Uuid& item) { reload (item); } };
    bus.post<ItemSaved> (uuid);
    @endcode
*/
class SimpleMessageManager : private juce::AsyncUpdater
{
public:
    //==============================================================================
    /** The base of every message: its number. */
    class MessageBase
    {
    public:
        explicit MessageBase (int messageId) noexcept : id (messageId) {}
        virtual ~MessageBase() = default;

        const int id;
    };

    /** A message of number N carrying a payload of type T. */
    template <int N, typename T> class Message : public MessageBase
    {
    public:
        using ContentType = T;
        static constexpr int identifier = N;

        explicit Message (T payload) : MessageBase (N), content (std::move (payload)) {}

        T content;
    };

    /** A message of number N without a payload. */
    template <int N> class MessageNoContent : public MessageBase
    {
    public:
        static constexpr int identifier = N;

        MessageNoContent() noexcept : MessageBase (N) {}
    };

    /** Receives the messages of the numbers it is registered for. */
    class Handler
    {
    public:
        virtual ~Handler() = default;

        /** Called on the message thread for each delivered message. */
        virtual void handle (int id, MessageBase* message) = 0;
    };

    //==============================================================================
    SimpleMessageManager() = default;

    /** Deletes undelivered messages without delivering them. Every handler must already be gone. */
    ~SimpleMessageManager() override;

    //==============================================================================
    /** Queues a message for delivery on the message thread; the bus owns it. Any thread. */
    void post (std::unique_ptr<MessageBase> message);

    /** Makes and queues a message of type M from the given payload (none for a
        MessageNoContent). Any thread.
    */
    template <typename M, typename... Args> void post (Args&&... args)
    {
        post (std::make_unique<M> (std::forward<Args> (args)...));
    }

    /** Registers a handler for a number, once; registering it again changes nothing. A null
        handler is ignored. Any thread; called during a delivery of the same number it waits for
        that delivery, unless it comes from the message thread.
    */
    void registerHandler (int id, Handler* handler);

    /** Removes a handler from every number. A handler removed during a delivery is not called
        again, including for the message being delivered. Any thread.
    */
    void removeHandler (Handler* handler);

    /** The number of posted messages not yet delivered. */
    int getNumPending() const;

private:
    //==============================================================================
    using HandlerList = juce::ListenerList<Handler, juce::Array<Handler*, juce::CriticalSection>>;

    void handleAsyncUpdate() override;
    HandlerList& getHandlerList (int id);

    juce::CriticalSection queueLock; // guards queue; never held while handlers run
    std::deque<std::unique_ptr<MessageBase>> queue;
    juce::CriticalSection handlersLock; // guards the map's shape; each list has its own lock
    std::map<int, HandlerList> handlers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimpleMessageManager)
};

//==============================================================================
namespace detail
{
/** Reports a message whose payload type is not the one its handler reads. */
void reportMismatchedMessage (int id);
} // namespace detail

/**
    Handles the messages of one type M (a SimpleMessageManager::Message<N, T>): registers itself
    with the bus on construction, removes itself on destruction, and calls the callback with the
    payload. Hold it as a member of the object that handles the messages.
*/
template <typename M> class SimpleHandler : public SimpleMessageManager::Handler
{
public:
    using Callback = std::function<void (const typename M::ContentType&)>;

    /** @param callback  must not be empty */
    SimpleHandler (SimpleMessageManager& bus, Callback callback)
        : manager (bus), handlerCallback (std::move (callback))
    {
        jassert (handlerCallback != nullptr);
        manager.registerHandler (M::identifier, this);
    }

    ~SimpleHandler() override { manager.removeHandler (this); }

    void handle (int id, SimpleMessageManager::MessageBase* message) override
    {
        if (auto* typed = dynamic_cast<M*> (message))
            handlerCallback (typed->content);
        else
            detail::reportMismatchedMessage (id);
    }

private:
    SimpleMessageManager& manager;
    Callback handlerCallback;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimpleHandler)
};

/**
    Handles the messages of number M::identifier without reading a payload. M is normally a
    MessageNoContent<N>; for a Message<N, T> the payload is ignored.
*/
template <typename M> class SimpleHandlerNoContent : public SimpleMessageManager::Handler
{
public:
    /** @param callback  must not be empty */
    SimpleHandlerNoContent (SimpleMessageManager& bus, std::function<void()> callback)
        : manager (bus), handlerCallback (std::move (callback))
    {
        jassert (handlerCallback != nullptr);
        manager.registerHandler (M::identifier, this);
    }

    ~SimpleHandlerNoContent() override { manager.removeHandler (this); }

    void handle (int, SimpleMessageManager::MessageBase*) override { handlerCallback(); }

private:
    SimpleMessageManager& manager;
    std::function<void()> handlerCallback;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimpleHandlerNoContent)
};
