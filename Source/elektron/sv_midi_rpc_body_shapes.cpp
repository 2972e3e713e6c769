/*
 * Reads and writes the small bodies that several messages have in common, value by value in wire
 * order. The calls put no field names or tags on the wire, so a read must take the same values in
 * the same order as its matching write. The message passed in may be the very object that holds
 * the fields.
 */
#include "sv_midi_rpc_body_shapes.h"

namespace elektron::bodies
{
void FlagReply::read (MidiRpcMessage& message)
{
    ok = message.readU8();
}

void StatusOrError::read (MidiRpcMessage& message)
{
    ok = message.readU8();

    // The text follows only a zero status; otherwise errorText keeps its empty default.
    if (ok == 0)
        errorText = message.readString();
}

void Path::read (MidiRpcMessage& message)
{
    path = message.readString();
}

void Path::write (MidiRpcMessage& message) const
{
    message.writeString (path);
}

void TwoPaths::read (MidiRpcMessage& message)
{
    sourcePath = message.readString();
    destinationPath = message.readString();
}

void TwoPaths::write (MidiRpcMessage& message) const
{
    message.writeString (sourcePath);
    message.writeString (destinationPath);
}

void Handle::read (MidiRpcMessage& message)
{
    handle = message.readU32();
}

void Handle::write (MidiRpcMessage& message) const
{
    message.writeU32 (handle);
}

void HandleAndSize::read (MidiRpcMessage& message)
{
    handle = message.readU32();
    size = message.readU32();
}

void HandleAndSize::write (MidiRpcMessage& message) const
{
    message.writeU32 (handle);
    message.writeU32 (size);
}

void SizeAndPath::read (MidiRpcMessage& message)
{
    size = message.readU32();
    path = message.readString();
}

void SizeAndPath::write (MidiRpcMessage& message) const
{
    message.writeU32 (size);
    message.writeString (path);
}
} // namespace elektron::bodies
