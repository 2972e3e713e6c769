#pragma once

#include "sv_midi_rpc_message_types.h"

#include <functional>
#include <future>
#include <memory>
#include <stdexcept>

namespace elektron::midi_rpc
{
/** What a request's response handler is called with: the reply that answers the request, already
    typed. It is called at most once, on the MIDI input thread, while the worker holds its queue
    lock: it must be short and must not call into the worker or the link.
*/
using ResponseHandler = std::function<void (elektron::MidiRpcMessage&)>;

/** The error a future holds when the device answered with a reply of the expected class whose
    counts or lengths no frame could carry (MidiRpcMessage::isMalformed()): its record cannot be
    trusted, so it is not handed on.
*/
class MalformedReplyError : public std::runtime_error
{
public:
    MalformedReplyError() : std::runtime_error ("Malformed reply from device") {}
};

/** The handler of one asynchronous operation: a reply of class Response fulfils the promise with
    the record that getRecord copies out of it; a reply of any other class leaves the promise
    alone, so that it breaks when the worker drops the request.

    The handler holds the second share of the promise. Once the operation has returned its future,
    the handler queued with the request is the only owner, so a request dropped unanswered always
    ends its future with a broken promise.
*/
template <typename Response, typename Result, typename GetRecord>
ResponseHandler makeResponseHandler (std::shared_ptr<std::promise<Result>> promise, GetRecord getRecord)
{
    return [promise = std::move (promise), getRecord] (elektron::MidiRpcMessage& reply)
    {
        auto* typed = dynamic_cast<Response*> (&reply);

        if (typed == nullptr)
            return;

        if (typed->isMalformed())
            promise->set_exception (std::make_exception_ptr (MalformedReplyError()));
        else
            promise->set_value (getRecord (*typed));
    };
}

/** The plain handler: the promise gets the reply's Data record, copied unchanged. */
template <typename Response>
ResponseHandler makeResponseHandler (std::shared_ptr<std::promise<typename Response::Data>> promise)
{
    return makeResponseHandler<Response> (std::move (promise),
                                          [] (const Response& reply) { return reply.getData(); });
}
} // namespace elektron::midi_rpc
