#pragma once

#include "sv_midi_rpc_device_messages.h"
#include "sv_midi_rpc_raw_messages.h"
#include "sv_midi_rpc_sample_messages.h"

#include <memory>

namespace elektron
{
/** Turns a message read from a received body into its typed request or response class, which
    reads its fields; the caller's pointer is released. An id the table does not know comes back
    as the same untyped message, its cursor still behind the header; an empty pointer gives an
    empty pointer. Requests (ids below 128) are typed as well as responses.

    A typed message owns its own copy of the body. Nothing here locks: it touches only the
    message it reads and the one it builds.
*/
std::shared_ptr<MidiRpcMessage> makeTypedMessage (std::shared_ptr<MidiRpcMessage>&& message);
} // namespace elektron
