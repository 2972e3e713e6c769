#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <foundation/sv_bounded_value_tree_reader.h>

#include <memory>

/**
    The messages that travel between the application and the DAW plug-in over loopback TCP.

    Every message is one frame: the header number 0xF2B49E2C and the payload length, both unsigned
    32-bit little-endian, then the payload. The payload's first byte is its kind: 1 for an audio
    message (an "audio" value tree followed by planar 32-bit float samples), 2 for a value-tree
    message (one tree in juce::ValueTree's binary stream form). Payloads of one byte or less, and
    other kinds, are ignored.

    This code is compiled both into the application and into the DAW plug-in, which builds its own
    copy of JUCE: it may use only juce_core, juce_events, juce_data_structures and
    juce_audio_basics, and the foundation's bounded value-tree reader, which the plug-in compiles
    along with it.

    Everything a peer sends is treated as hostile: decoding never allocates more than the bytes
    received justify, and anything outside the limits below is refused rather than trimmed.
*/
namespace dawlink
{

//==============================================================================
/** The framing's header number, the default of juce::InterprocessConnection. */
constexpr juce::uint32 headerNumber = 0xf2b49e2cu;

/** Bytes in a frame header: the header number and the payload length. */
constexpr int frameHeaderSize = 8;

/** The application's fixed loopback port on which starting plug-ins announce themselves. */
constexpr int announcementPort = 19280;

/** The protocol version that the plug-in reports in its "serverState". */
constexpr int protocolVersion = 2;

/** The first byte of a payload. */
enum class MessageKind : juce::uint8
{
    audio = 1,
    valueTree = 2
};

//==============================================================================
/** Limits on what a peer may send. A frame or payload outside them is malformed: the receiving
    agent drops the connection rather than allocate or loop on the peer's say-so.
*/
namespace limits
{
/** Largest payload accepted in one frame. Audio travels whole and uncompressed, so this has to
    hold a long sound (a stereo minute at 44.1 kHz is about 21 MB; this is about twelve minutes).
*/
constexpr juce::uint32 maxPayloadSize = 256u * 1024u * 1024u;

/** Largest value-tree message: the trees of this protocol are a few hundred bytes. */
constexpr juce::uint32 maxTreeMessageSize = 1024u * 1024u;

/** Deepest nesting of trees (and of arrays inside property values) a decoder follows. */
constexpr int maxTreeDepth = 16;

/** Most properties one tree may carry. */
constexpr int maxPropertiesPerTree = 256;

/** Most children one tree may carry. */
constexpr int maxChildrenPerTree = 256;

/** Most trees, properties and array elements in one decoded tree, all counted together. */
constexpr int maxTreeItems = 4096;

/** Most channels an audio message may carry. */
constexpr int maxChannels = 64;

/** The tree limits above, as the value-tree reader takes them. */
constexpr ValueTreeReadLimits treeReadLimits{maxTreeDepth, maxPropertiesPerTree, maxChildrenPerTree,
                                             maxTreeItems};

/** Highest linear gain accepted from a "clientState" (about +12 dB); higher values are clamped. */
constexpr float maxGain = 4.0f;
} // namespace limits

//==============================================================================
/** Tree types and property names of the protocol, spelled once. */
namespace ids
{
// audio message
inline const juce::Identifier audio{"audio"};
inline const juce::Identifier channels{"channels"};
inline const juce::Identifier samples{"samples"};
inline const juce::Identifier sampleRateProperty{"sample_rate"};
inline const juce::Identifier midiRoot{"midi_root"};
inline const juce::Identifier restartSample{"restart_sample"};

// tree types
inline const juce::Identifier clientState{"clientState"};
inline const juce::Identifier serverState{"serverState"};
inline const juce::Identifier restart{"restart"};
inline const juce::Identifier position{"position"};
inline const juce::Identifier pluginStarted{"pluginStarted"};

// client state (carried by the "serverState"-typed child of "clientState")
inline const juce::Identifier computerName{"computerName"};
inline const juce::Identifier isPlaying{"isPlaying"};
inline const juce::Identifier gain{"gain"};
inline const juce::Identifier playCompleteSample{"playCompleteSample"};
inline const juce::Identifier playUsingSequence{"playUsingSequence"};
inline const juce::Identifier isLooping{"isLooping"};

// server state
inline const juce::Identifier pluginHostDescription{"pluginHostDescription"};
inline const juce::Identifier tempo{"tempo"};
inline const juce::Identifier sampleRate{"sampleRate"};
inline const juce::Identifier canPlayNow{"canPlayNow"};
inline const juce::Identifier transportState{"transportState"};
inline const juce::Identifier version{"version"};

// position messages
inline const juce::Identifier pos{"pos"};
inline const juce::Identifier resetBeatOffset{"resetBeatOffset"};
inline const juce::Identifier peak{"peak"};
} // namespace ids

//==============================================================================
/** The application's playback wishes, sent to the plug-in as a "clientState" message. */
struct ClientState
{
    juce::String computerName;
    bool isPlaying = false;
    bool isLooping = false;
    float gain = 1.0f; ///< linear; 1.0 leaves the level unchanged
    bool playCompleteSample = false;
    bool playUsingSequence = false;
};

/** The plug-in's state, sent to the application as a "serverState" message. */
struct ServerState
{
    juce::String computerName;
    juce::String pluginHostDescription;
    double tempo = 120.0;        ///< host tempo in beats per minute
    double sampleRate = 44100.0; ///< host sample rate in Hz
    bool canPlayNow = false;     ///< the host is running the plug-in's audio processing
    int transportState = 0;      ///< 0 stopped or no sound, 1 paused, 2 playing, 3 following the host
    int version = -1;            ///< -1 until the first "serverState" has arrived
};

/** A decoded audio message. */
struct AudioMessage
{
    std::unique_ptr<juce::AudioBuffer<float>> buffer;
    double sampleRate = 0.0;
    int midiRoot = 60;
    bool restartSample = false;
};

//==============================================================================
/** Writes a frame header for a payload of the given size into the first 8 bytes of dest. */
void writeFrameHeader (juce::uint32 payloadSize, juce::uint8* dest) noexcept;

/** Checks the 8 bytes of a received frame header and returns the announced payload size in
    payloadSize. Fails when the header number is wrong or the size exceeds limits::maxPayloadSize;
    the caller must then drop the connection, since the stream can no longer be followed.
*/
juce::Result checkFrameHeader (const juce::uint8* header, juce::uint32& payloadSize) noexcept;

//==============================================================================
/** Fills block with a value-tree message: the kind byte 2, then the tree in binary stream form.
    An invalid tree is written as an empty type name and two zero counts.
*/
void encodeTreeMessage (const juce::ValueTree& tree, juce::MemoryBlock& block);

/** Fills block with an audio message: the kind byte 1, the "audio" tree ("channels", "samples",
    "sample_rate", "midi_root", "restart_sample", in that order), then each channel's samples as
    little-endian floats, channel after channel. A buffer of no channels gives the tree alone.
*/
void encodeAudioMessage (const juce::AudioBuffer<float>& buffer, double sampleRate, int midiRoot,
                         bool restartSample, juce::MemoryBlock& block);

/** Decodes an audio message (a payload whose first byte is 1).

    A missing "midi_root" reads as 60 and a missing "restart_sample" as false. Fails, leaving
    result untouched, when the tree is malformed, the channel or sample count is negative or the
    channel count exceeds limits::maxChannels, the sample data does not fill exactly
    channels × samples floats, or the sample rate or any sample is not a finite number (or the
    rate is negative). A failed audio message means the peer is not following the protocol.
*/
juce::Result decodeAudioMessage (const juce::MemoryBlock& payload, AudioMessage& result);

/** Decodes a value-tree message (a payload whose first byte is 2) into tree.

    Succeeds with an invalid tree when the type name is empty, as juce::ValueTree::readFromStream
    does; bytes after the tree are ignored. Fails when the bytes are truncated or break the
    limits (depth, counts, non-finite doubles, text that is not UTF-8).
*/
juce::Result decodeTreeMessage (const juce::MemoryBlock& payload, juce::ValueTree& tree);

//==============================================================================
/** The child tree of a "clientState" message: type "serverState" with "computerName",
    "isPlaying", "gain" (as a double), "playCompleteSample", "playUsingSequence", "isLooping".
*/
juce::ValueTree writeClientState (const ClientState& state);

/** The whole "clientState" message: a "clientState" tree whose only child is
    writeClientState (state).
*/
juce::ValueTree makeClientStateMessage (const ClientState& state);

/** Reads a ClientState from the child written by writeClientState, whatever its type. Missing
    properties read as empty values; the gain is clamped to 0 ... limits::maxGain.
*/
ClientState readClientState (const juce::ValueTree& child);

/** Reads a ClientState from a whole "clientState" message, from its first child. */
ClientState readClientStateMessage (const juce::ValueTree& message);

/** The "serverState" tree, always with "version" 2 whatever state.version holds. */
juce::ValueTree writeServerState (const ServerState& state);

/** Reads the seven properties of a "serverState" tree; missing ones read as empty values. */
ServerState readServerState (const juce::ValueTree& tree);

//==============================================================================
/** The application's "restart" message: play the current sound from its start. */
juce::ValueTree makeRestartMessage();

/** The application's "position" message: jump to a sample frame of the current sound. */
juce::ValueTree makeSeekMessage (int samplePosition, bool resetBeatOffset);

/** The sample frame of a "position" tree, clamped to the int range (0 for a missing, non-numeric
    or non-finite value), as a peer's values are read.
*/
int readPosition (const juce::ValueTree& tree);

/** The plug-in's "position" report: its play position and the peak output since the last report. */
juce::ValueTree makePositionReport (int samplePosition, double peak);

/** The "pluginStarted" announcement a starting plug-in sends to the announcement port. */
juce::ValueTree makePluginStartedMessage();

} // namespace dawlink
