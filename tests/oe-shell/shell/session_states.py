#!/usr/bin/env python3
"""The plug-in states an Ardour 7 session keeps, and the test states given to it.

    session_states.py learn STATE_IN STATE_OUT PATH=CC...
                       writes STATE_IN's JSON (the plug-in's own state as sonivault-testhost
                       writes it, JUCE's trailer after it) with the learned controllers added, as
                       a person would write it: indented, keys in another order, no trailer
    session_states.py put SESSION_FILE PLUGIN STATE
                       puts STATE into the session as the component state of the VST3 plug-in
                       PLUGIN (the processor of that name)
    session_states.py get SESSION_FILE PLUGIN STATE
                       writes the component state the session holds for PLUGIN to STATE

Ardour keeps a VST3 plug-in's state base64-encoded in the processor's <chunk> element, laid out as
a VST3 preset: "VST3", a version (1), the class id (32 characters), the offset of the chunk list;
the chunks' data; then "List", their number and for each its id ("Comp" for the component state,
"Cont" for the controller's), offset and size (all little-endian). Exit status 0 on success, 1 with
the reason on standard error.
"""

import base64
import json
import re
import struct
import sys


def fail(message):
    print(message, file=sys.stderr)
    sys.exit(1)


def chunk_match(text, plugin):
    """The match of the <chunk> element inside the VST3 processor named plugin."""
    processor = re.search(r'<Processor [^>]*name="%s"[^>]*type="vst3".*?</Processor>' % re.escape(plugin), text, re.S)
    if processor is None:
        fail("the session has no VST3 processor named " + plugin)
    chunk = re.compile(r"<chunk>([^<]*)</chunk>").search(text, processor.start(), processor.end())
    if chunk is None:
        fail("the processor " + plugin + " holds no state chunk")
    return chunk


def read_chunks(data):
    """The class id and the chunks {id: bytes} of a VST3 preset."""
    if len(data) < 48 or data[:4] != b"VST3":
        fail("the state chunk is no VST3 preset")
    class_id = data[8:40]
    (list_offset,) = struct.unpack("<q", data[40:48])
    if data[list_offset:list_offset + 4] != b"List":
        fail("the state chunk has no chunk list")
    (count,) = struct.unpack("<i", data[list_offset + 4:list_offset + 8])
    chunks = {}
    for i in range(count):
        entry = list_offset + 8 + i * 20
        name = data[entry:entry + 4]
        offset, size = struct.unpack("<qq", data[entry + 4:entry + 20])
        chunks[name] = data[offset:offset + size]
    return class_id, chunks


def write_chunks(class_id, chunks):
    body = b""
    entries = b""
    offset = 48
    for name, data in chunks.items():
        entries += name + struct.pack("<qq", offset, len(data))
        body += data
        offset += len(data)
    return b"VST3" + struct.pack("<i", 1) + class_id + struct.pack("<q", offset) + body + \
        b"List" + struct.pack("<i", len(chunks)) + entries


def state_json(state):
    """The plug-in's JSON: what comes before the first zero byte (JUCE's trailer starts with them)."""
    return json.loads(state.split(b"\0", 1)[0].decode("utf-8"))


def main(args):
    if len(args) >= 3 and args[0] == "learn":
        with open(args[1], "rb") as f:
            state = state_json(f.read())
        for assignment in args[3:]:
            path, cc = assignment.rsplit("=", 1)
            state["midiAssignments"].append({"cc": int(cc), "path": path})
        reordered = {key: state[key] for key in reversed(list(state))}
        with open(args[2], "w") as f:
            json.dump(reordered, f, indent=4)
        return

    if len(args) == 4 and args[0] in ("put", "get"):
        command, session_file, plugin, state_file = args
        with open(session_file) as f:
            text = f.read()
        match = chunk_match(text, plugin)
        class_id, chunks = read_chunks(base64.b64decode(match.group(1)))

        if command == "get":
            if b"Comp" not in chunks:
                fail("the session keeps no component state for " + plugin)
            with open(state_file, "wb") as f:
                f.write(chunks[b"Comp"])
            return

        with open(state_file, "rb") as f:
            chunks = {b"Comp": f.read()}
        encoded = base64.b64encode(write_chunks(class_id, chunks)).decode("ascii")
        with open(session_file, "w") as f:
            f.write(text[:match.start(1)] + encoded + text[match.end(1):])
        return

    fail(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
