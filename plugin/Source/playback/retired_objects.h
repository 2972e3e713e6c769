#pragma once

#include <atomic>

//==============================================================================
/**
    Base of the objects that the audio thread stops using but must not free.

    Freeing memory on the audio thread can take the allocator's lock, so a
    playback, a loaded preview or an unused command payload is pushed onto a
    RetiredObjectStack there and deleted later on the message thread.
*/
class RetiredObject
{
public:
    RetiredObject() noexcept = default;
    virtual ~RetiredObject() = default;

    /** Copies carry none of the retirement link: a copy starts outside any stack. */
    RetiredObject (const RetiredObject&) noexcept {}
    RetiredObject& operator= (const RetiredObject&) noexcept { return *this; }

private:
    friend class RetiredObjectStack;
    RetiredObject* nextRetired = nullptr;
};

//==============================================================================
/**
    A lock-free stack of retired objects: any thread pushes, one thread (the
    message thread) takes the whole stack and deletes it.

    push() neither allocates nor blocks, so it is safe on the audio thread.
    Taking the stack is a single exchange, so the usual ABA trap of lock-free
    pops cannot occur.
*/
class RetiredObjectStack
{
public:
    RetiredObjectStack() noexcept = default;

    /** Deletes whatever is still on the stack. */
    ~RetiredObjectStack();

    /** Hands an object over for deletion; takes ownership. Null is ignored. Audio-thread safe. */
    void push (RetiredObject* object) noexcept;

    /** Deletes every object pushed so far. Call on the message thread only: it frees memory.
        @returns the number of objects deleted
    */
    int deleteAll();

    /** True when nothing waits to be deleted. */
    bool isEmpty() const noexcept { return top.load (std::memory_order_acquire) == nullptr; }

private:
    std::atomic<RetiredObject*> top{nullptr};

    RetiredObjectStack (const RetiredObjectStack&) = delete;
    RetiredObjectStack& operator= (const RetiredObjectStack&) = delete;
};
