#pragma once

#include "sv_midi_rpc_message.h"

#include <cstdint>
#include <string>

/** The fields of the message bodies, as plain records that read themselves from a message and
    write themselves into one, in wire order.

    A message class derives from MidiRpcMessage and from the record of its body, so its fields
    are its own members, and a response's record (its Data) is that record copied out of it. The
    shapes here recur across the families; each family's own records are in its header.
*/
namespace elektron::bodies
{
/** A single flag: non-zero when the device did what was asked. */
struct FlagReply
{
    std::uint8_t ok = 0;

    void read (MidiRpcMessage& message);
};

/** A status, then the device's error text when the status is zero. A body without the status
    reads as a failure with an empty text.
*/
struct StatusOrError
{
    std::uint8_t ok = 0;
    std::string errorText;

    void read (MidiRpcMessage& message);
};

/** One path. */
struct Path
{
    std::string path;

    void read (MidiRpcMessage& message);
    void write (MidiRpcMessage& message) const;
};

/** Two paths: where from and where to. */
struct TwoPaths
{
    std::string sourcePath;
    std::string destinationPath;

    void read (MidiRpcMessage& message);
    void write (MidiRpcMessage& message) const;
};

/** The handle of an open file. */
struct Handle
{
    std::uint32_t handle = 0;

    void read (MidiRpcMessage& message);
    void write (MidiRpcMessage& message) const;
};

/** The handle of an open file and a size in bytes. */
struct HandleAndSize
{
    std::uint32_t handle = 0;
    std::uint32_t size = 0;

    void read (MidiRpcMessage& message);
    void write (MidiRpcMessage& message) const;
};
/** A size in bytes, then a path: the order of every open-for-write request. */
struct SizeAndPath
{
    std::uint32_t size = 0;
    std::string path;

    void read (MidiRpcMessage& message);
    void write (MidiRpcMessage& message) const;
};
} // namespace elektron::bodies
