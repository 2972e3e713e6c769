#pragma once

#include "sv_rpc_result.h"
#include "sv_rpc_worker.h"
#include "sv_sample_file.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <bitset>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>

namespace elektron::midi_rpc
{
//==============================================================================
/**
    The typed operations of one connected instrument. Every operation comes twice: xAsync queues
    the request and returns a future of the reply's record at once, throwing std::runtime_error
    ("Operation not supported by this device and OS version.") for a request the instrument did
    not list in its last ping; x waits for that future and answers an RpcResult, never throwing,
    and fills the caller's record once a reply has delivered one (also when its status then fails
    the call), never after a failed wait. Support tests: supportsX.
*/
class RpcDeviceIfc
{
public:
    virtual ~RpcDeviceIfc() = default;

    /** Starts the check of ping, software version and storage space; false when it runs already. */
    virtual bool startConnectionCheck() = 0;
    virtual bool isConnectionCheckRunning() = 0;

    /** Connects the link again, restarts the worker and checks the connection; answers whether the
        worker runs. @throws MidiRpcException from the link
    */
    virtual bool reconnect() = 0;

    /** Stops the check and the worker and forgets the cached records (not the supported requests). */
    virtual void disconnect() = 0;

    /** True once the check has ended and the worker's thread does not run (a lost instrument). */
    virtual bool isDisconnected() = 0;

    /** For the worker's disconnect callback: ends the connection check. */
    virtual void onWorkerDeviceDisconnected() = 0;

    /** Copies of what the last successful ping, software version request and connection check
        learned; records of empty texts, lists and zeros before that.
    */
    virtual elektron::MidiRpcPingResponse::DeviceInfo getCachedDeviceInfo() = 0;
    virtual elektron::MidiRpcSoftwareVersionResponse::Data getCachedSoftwareVersion() = 0;
    virtual elektron::MidiRpcStorageSpaceResponse::Data getCachedStorageSpace() = 0;

    /** Whether the last successful ping listed the request id; the ping (1) always is. */
    virtual bool supportsRequest (std::uint8_t requestId) = 0;

    /** Also replaces the supported requests with those the reply lists, and the cached device info. */
    virtual RpcResult ping (elektron::MidiRpcPingResponse::DeviceInfo& info) = 0;
    /** Also replaces the cached software version. */
    virtual RpcResult softwareVersion (elektron::MidiRpcSoftwareVersionResponse::Data& version) = 0;
    virtual RpcResult deviceUID (elektron::MidiRpcDeviceUIDResponse::Data& uid) = 0;
    virtual bool supportsDeviceUID() = 0;
    /** The sample drive's directories and files (the raw drive's operations are the same).
        Paths go as they are, up to a first NUL. The status operations (delete, rename, create and
        delete a directory) answer "Device failed with operation" when the reply's ok is 0, with
        ok written first; the lookups test nothing, the caller reads the record.
    */
    virtual RpcResult
    fsSampleReadDir (std::string path,
                     std::vector<elektron::MidiRpcFsSampleReadDirResponse::Entry>& result) = 0;
    virtual bool supportsFsSampleReadDir() = 0;
    virtual RpcResult fsRawReadDir (std::string path,
                                    std::vector<elektron::MidiRpcFsRawReadDirResponse::Entry>& result) = 0;
    virtual bool supportsFsRawReadDir() = 0;
    virtual RpcResult fsSampleDeleteFile (std::string path, bool& ok) = 0;
    virtual bool supportsFsSampleDeleteFile() = 0;
    virtual RpcResult fsSampleRenameFile (std::string sourcePath, std::string destinationPath, bool& ok) = 0;
    virtual bool supportsFsSampleRenameFile() = 0;
    virtual RpcResult fsRawDeleteFile (std::string path, bool& ok) = 0;
    virtual bool supportsFsRawDeleteFile() = 0;
    virtual RpcResult fsRawRenameFile (std::string sourcePath, std::string destinationPath, bool& ok) = 0;
    virtual bool supportsFsRawRenameFile() = 0;
    virtual RpcResult
    fsSampleGetFileInfoFromPathV1 (std::string path,
                                   elektron::MidiRpcFsSampleGetFileInfoFromPathV1Response::Data& result) = 0;
    virtual bool supportsFsSampleGetFileInfoFromPathV1() = 0;
    virtual RpcResult
    fsRawGetFileInfoFromPathV2 (std::string path,
                                elektron::MidiRpcFsRawGetFileInfoFromPathV2Response::Data& result) = 0;
    virtual bool supportsFsRawGetFileInfoFromPathV2() = 0;
    virtual RpcResult fsSampleGetFileInfoFromHashAndSize (
        std::uint32_t hash, std::uint32_t size,
        elektron::MidiRpcFsSampleGetFileInfoFromHashAndSizeResponse::Data& result) = 0;
    virtual bool supportsFsSampleGetFileInfoFromHashAndSize() = 0;
    virtual RpcResult fsRawGetFileInfoFromHashAndSize (
        std::uint32_t hash, std::uint32_t size,
        elektron::MidiRpcFsRawGetFileInfoFromHashAndSizeResponse::Data& result) = 0;
    virtual bool supportsFsRawGetFileInfoFromHashAndSize() = 0;
    virtual RpcResult fsSampleCreateDir (std::string path, bool& ok) = 0;
    virtual bool supportsFsSampleCreateDir() = 0;
    virtual RpcResult fsRawCreateDir (std::string path, bool& ok) = 0;
    virtual bool supportsFsRawCreateDir() = 0;
    virtual RpcResult fsSampleDeleteDir (std::string path, bool& ok) = 0;
    virtual bool supportsFsSampleDeleteDir() = 0;
    virtual RpcResult fsRawDeleteDir (std::string path, bool& ok) = 0;
    virtual bool supportsFsRawDeleteDir() = 0;
    /** Files by handle: open, read or write at offsets, close. Every one but the close of a reader
        answers "Device failed with operation" when the reply's status is 0, with the record
        filled all the same (its errorText, and a write's retryFlag). A reply's checksum and echo
        are not checked here; the whole-file transfers do that.
    */
    virtual RpcResult
    fsSampleOpenFileForRead (std::string path,
                             elektron::MidiRpcFsSampleOpenFileForReadResponse::Data& result) = 0;
    virtual RpcResult
    fsSampleCloseFileReader (std::int32_t handle,
                             elektron::MidiRpcFsSampleCloseFileReaderResponse::Data& result) = 0;
    virtual RpcResult fsSampleReadFileV2 (std::int32_t handle, std::int32_t offset, std::int32_t length,
                                          elektron::MidiRpcReadFileResponse::Data& result) = 0;
    virtual bool supportsFsSampleReadFile() = 0;
    virtual RpcResult fsRawOpenFileForRead (std::string path,
                                            elektron::MidiRpcFsRawOpenFileForReadResponse::Data& result) = 0;
    virtual RpcResult fsRawCloseFileReader (std::int32_t handle,
                                            elektron::MidiRpcFsRawCloseFileReaderResponse::Data& result) = 0;
    virtual RpcResult fsRawReadFileV2 (std::int32_t handle, std::int32_t offset, std::int32_t length,
                                       elektron::MidiRpcReadFileResponse::Data& result) = 0;
    virtual bool supportsFsRawReadFile() = 0;
    virtual RpcResult
    fsSampleOpenFileForWrite (std::string path, std::int32_t size,
                              elektron::MidiRpcFsSampleOpenFileForWriteResponse::Data& result) = 0;
    virtual RpcResult
    fsSampleCloseFileWriter (std::int32_t handle, std::int32_t size,
                             elektron::MidiRpcFsSampleCloseFileWriterResponse::Data& result) = 0;
    virtual RpcResult fsSampleWriteFileV2 (std::int32_t handle, std::int32_t offset, const std::uint8_t* data,
                                           std::int32_t length,
                                           elektron::MidiRpcWriteFileResponse::Data& result) = 0;
    virtual bool supportsFsSampleWriteFile() = 0;
    virtual RpcResult
    fsRawOpenFileForWrite (std::string path, std::int32_t size,
                           elektron::MidiRpcFsRawOpenFileForWriteResponse::Data& result) = 0;
    virtual RpcResult fsRawCloseFileWriter (std::int32_t handle, std::int32_t size,
                                            elektron::MidiRpcFsRawCloseFileWriterResponse::Data& result) = 0;
    virtual RpcResult fsRawWriteFileV2 (std::int32_t handle, std::int32_t offset, const std::uint8_t* data,
                                        std::int32_t length,
                                        elektron::MidiRpcWriteFileResponse::Data& result) = 0;
    virtual bool supportsFsRawWriteFile() = 0;
    /** Asks the drive for a file of the bytes' content hash and size: found is the reply's status,
        path its path (also when not found). A failed call leaves both alone.
    */
    virtual RpcResult findSampleFileByContent (const std::vector<std::uint8_t>& bytes, bool& found,
                                               std::string& path) = 0;
    virtual bool supportsFindSampleFileByContent() = 0;
    virtual RpcResult findRawFileByContent (const std::vector<std::uint8_t>& bytes, bool& found,
                                            std::string& path) = 0;
    virtual bool supportsFindRawFileByContent() = 0;
    /** Writes a whole file in chunks of 32768 bytes, each tried up to four times. Whatever
        ends it early (refused chunks, cancel, a lost port) closes the writer and deletes the
        partial file, keeping the failure's text: "Transfer aborted" for a cancel, empty after
        four failed tries. Judge the result by success alone.
    */
    virtual RpcResult writeSampleFile (std::string path, const std::vector<std::uint8_t>& bytes,
                                       ProgressCallback progress) = 0;
    /** Encodes one channel as the drive's sample file and writes it. The reader-source form takes
        the loop from the reader's metadata ("Loop0Type", "Loop0Start", "Loop0End"; by default 127,
        0 and the last sample) and converts a rate more than 1000 Hz away from 48000 Hz to 48000;
        a rate of 0 or below, or a length beyond 32 bits, fails "Invalid arguments" before any
        request.
    */
    virtual RpcResult writeAudioFile (std::string path, const std::vector<std::int16_t>& samples,
                                      int numSamples, int sampleRate, int loopType, int loopStart,
                                      int loopEnd, ProgressCallback progress) = 0;
    virtual RpcResult writeAudioFile (std::string path, juce::AudioSource* source, int numSamples,
                                      int sampleRate, int loopType, int loopStart, int loopEnd,
                                      ProgressCallback progress) = 0;
    virtual RpcResult writeAudioFile (std::string path, juce::AudioFormatReaderSource* source,
                                      ProgressCallback progress) = 0;
    /** Reads a whole file in chunks of 32768 bytes and appends it to bytes (which must be empty
        for the sizes to agree: otherwise "Filesize mismatch. Lost packets!"). An empty chunk or one
        whose checksum is wrong is asked for again, up to four times; a reply that echoes another
        handle, offset or length ends it. Every failure after the open closes the reader.
    */
    virtual RpcResult readSampleFile (std::string path, std::vector<std::uint8_t>& bytes,
                                      ProgressCallback progress) = 0;
    virtual RpcResult readAudioFile (std::string path, std::vector<std::int16_t>& samples, int& numSamples,
                                     int& sampleRate, int& loopType, int& loopStart, int& loopEnd,
                                     ProgressCallback progress) = 0;
    /** A reply whose ok is 0 is still a success: the caller reads the record. */
    virtual RpcResult storageSpace (std::uint8_t storageSelector,
                                    elektron::MidiRpcStorageSpaceResponse::Data& space) = 0;
    virtual bool supportsStorageSpace() = 0;
    /** Sends a MIDI message at once, outside the requests; false without a worker. */
    virtual bool sendMidiMessage (const juce::MidiMessage& message) = 0;
    virtual std::future<elektron::MidiRpcPingResponse::DeviceInfo> pingAsync() = 0;
    virtual std::future<elektron::MidiRpcSoftwareVersionResponse::Data> softwareVersionAsync() = 0;
    virtual std::future<elektron::MidiRpcDeviceUIDResponse::Data> deviceUIDAsync() = 0;
    virtual std::future<std::vector<elektron::MidiRpcFsSampleReadDirResponse::Entry>>
    fsSampleReadDirAsync (std::string path) = 0;
    virtual std::future<std::vector<elektron::MidiRpcFsRawReadDirResponse::Entry>>
    fsRawReadDirAsync (std::string path) = 0;
    virtual std::future<elektron::MidiRpcFsSampleDeleteFileResponse::Data>
    fsSampleDeleteFileAsync (std::string path, std::function<void()> onFailure) = 0;
    virtual std::future<elektron::MidiRpcFsSampleRenameFileResponse::Data>
    fsSampleRenameFileAsync (std::string sourcePath, std::string destinationPath,
                             std::function<void()> onFailure) = 0;
    virtual std::future<elektron::MidiRpcFsRawDeleteFileResponse::Data>
    fsRawDeleteFileAsync (std::string path, std::function<void()> onFailure) = 0;
    virtual std::future<elektron::MidiRpcFsRawRenameFileResponse::Data>
    fsRawRenameFileAsync (std::string sourcePath, std::string destinationPath,
                          std::function<void()> onFailure) = 0;
    virtual std::future<elektron::MidiRpcFsSampleGetFileInfoFromPathV1Response::Data>
    fsSampleGetFileInfoFromPathV1Async (std::string path) = 0;
    virtual std::future<elektron::MidiRpcFsSampleGetFileInfoFromHashAndSizeResponse::Data>
    fsSampleGetFileInfoFromHashAndSizeAsync (std::uint32_t hash, std::uint32_t size) = 0;
    virtual std::future<elektron::MidiRpcFsRawGetFileInfoFromPathV2Response::Data>
    fsRawGetFileInfoFromPathV2Async (std::string path) = 0;
    virtual std::future<elektron::MidiRpcFsRawGetFileInfoFromHashAndSizeResponse::Data>
    fsRawGetFileInfoFromHashAndSizeAsync (std::uint32_t hash, std::uint32_t size) = 0;
    virtual std::future<elektron::MidiRpcFsSampleCreateDirResponse::Data>
    fsSampleCreateDirAsync (std::string path, std::function<void()> onSuccess,
                            std::function<void()> onFailure) = 0;
    virtual std::future<elektron::MidiRpcFsRawCreateDirResponse::Data>
    fsRawCreateDirAsync (std::string path, std::function<void()> onSuccess,
                         std::function<void()> onFailure) = 0;
    virtual std::future<elektron::MidiRpcFsSampleDeleteDirResponse::Data>
    fsSampleDeleteDirAsync (std::string path, std::function<void()> onFailure) = 0;
    virtual std::future<elektron::MidiRpcFsRawDeleteDirResponse::Data>
    fsRawDeleteDirAsync (std::string path, std::function<void()> onFailure) = 0;
    virtual std::future<elektron::MidiRpcFsSampleOpenFileForReadResponse::Data>
    fsSampleOpenFileForReadAsync (std::string path) = 0;
    virtual std::future<elektron::MidiRpcFsSampleCloseFileReaderResponse::Data>
    fsSampleCloseFileReaderAsync (std::int32_t handle) = 0;
    virtual std::future<elektron::MidiRpcReadFileResponse::Data>
    fsSampleReadFileV2Async (std::int32_t handle, std::int32_t offset, std::int32_t length) = 0;
    virtual std::future<elektron::MidiRpcFsRawOpenFileForReadResponse::Data>
    fsRawOpenFileForReadAsync (std::string path) = 0;
    virtual std::future<elektron::MidiRpcFsRawCloseFileReaderResponse::Data>
    fsRawCloseFileReaderAsync (std::int32_t handle) = 0;
    virtual std::future<elektron::MidiRpcReadFileResponse::Data>
    fsRawReadFileV2Async (std::int32_t handle, std::int32_t offset, std::int32_t length) = 0;
    virtual std::future<elektron::MidiRpcFsSampleOpenFileForWriteResponse::Data>
    fsSampleOpenFileForWriteAsync (std::string path, std::int32_t size) = 0;
    virtual std::future<elektron::MidiRpcFsSampleCloseFileWriterResponse::Data>
    fsSampleCloseFileWriterAsync (std::int32_t handle, std::int32_t size) = 0;
    virtual std::future<elektron::MidiRpcWriteFileResponse::Data>
    fsSampleWriteFileV2Async (std::int32_t handle, std::int32_t offset, const std::uint8_t* data,
                              std::int32_t length) = 0;
    virtual std::future<elektron::MidiRpcFsRawOpenFileForWriteResponse::Data>
    fsRawOpenFileForWriteAsync (std::string path, std::int32_t size) = 0;
    virtual std::future<elektron::MidiRpcFsRawCloseFileWriterResponse::Data>
    fsRawCloseFileWriterAsync (std::int32_t handle, std::int32_t size) = 0;
    virtual std::future<elektron::MidiRpcWriteFileResponse::Data>
    fsRawWriteFileV2Async (std::int32_t handle, std::int32_t offset, const std::uint8_t* data,
                           std::int32_t length) = 0;
    /** Whether the file, encoded at its own rate, has this content hash and size; false for any problem. */
    virtual bool audioFileMatchesHashAndSize (const juce::File& file, std::uint32_t hash,
                                              std::uint32_t size) = 0;
    virtual std::future<elektron::MidiRpcStorageSpaceResponse::Data>
    storageSpaceAsync (std::uint8_t storageSelector) = 0;
    virtual RpcResult
    fsSampleGetFileInfoFromPathV2 (std::string path,
                                   elektron::MidiRpcFsSampleGetFileInfoFromPathV2Response::Data& result) = 0;
    virtual bool supportsFsSampleGetFileInfoFromPathV2() = 0;
    virtual std::future<elektron::MidiRpcFsSampleGetFileInfoFromPathV2Response::Data>
    fsSampleGetFileInfoFromPathV2Async (std::string path) = 0;
    /** The tempi are in 1/120 BPM; the selector says which is in force (0: tempoB, 1: tempoA, 2: tempoC). */
    virtual RpcResult tempoRead (elektron::MidiRpcTempoReadResponse::Data& tempo) = 0;
    virtual bool supportsTempoRead() = 0;
    virtual std::future<elektron::MidiRpcTempoReadResponse::Data> tempoReadAsync() = 0;
    /** Sends bpm × 120 truncated toward zero; the selector is sent unchanged. */
    virtual RpcResult tempoWrite (std::uint8_t tempoSelector, float bpm,
                                  elektron::MidiRpcTempoWriteResponse::Data& reply) = 0;
    virtual bool supportsTempoWrite() = 0;
    virtual std::future<elektron::MidiRpcTempoWriteResponse::Data>
    tempoWriteAsync (std::uint8_t tempoSelector, float bpm) = 0;
    /** The sample memory: slots from 1, tracks from 0 (255 for none). The list without a range
        asks for every slot; slot h alone is the range h, h + 1. None of these tests the record:
        a clear whose ok is 0 and an assignment still running (status 1) are successes, and the
        caller reads ok, errorText and status; a job is polled with the reply's jobId.
    */
    virtual RpcResult fsSampleListRam (elektron::MidiRpcFsSampleListRamResponse::Data& result) = 0;
    virtual RpcResult fsSampleListRam (std::uint16_t fromSlot, std::uint16_t toSlot,
                                       elektron::MidiRpcFsSampleListRamResponse::Data& result) = 0;
    virtual bool supportsFsSampleListRam() = 0;
    virtual std::future<elektron::MidiRpcFsSampleListRamResponse::Data> fsSampleListRamAsync() = 0;
    virtual std::future<elektron::MidiRpcFsSampleListRamResponse::Data>
    fsSampleListRamAsync (std::uint16_t fromSlot, std::uint16_t toSlot) = 0;
    virtual RpcResult fsSampleClearRam (const std::vector<std::uint16_t>& slots,
                                        elektron::MidiRpcFsSampleClearRamResponse::Data& result) = 0;
    virtual RpcResult fsSampleClearRam (std::uint8_t clearOption,
                                        elektron::MidiRpcFsSampleClearRamResponse::Data& result) = 0;
    virtual bool supportsFsSampleClearRam() = 0;
    virtual std::future<elektron::MidiRpcFsSampleClearRamResponse::Data>
    fsSampleClearRamAsync (const std::vector<std::uint16_t>& slots) = 0;
    virtual std::future<elektron::MidiRpcFsSampleClearRamResponse::Data>
    fsSampleClearRamAsync (std::uint8_t clearOption) = 0;
    /** By hash and size, by path, from a slot already loaded (both flags false), status query. */
    virtual RpcResult fsSampleAssign (std::int32_t hash, std::int32_t size, std::int32_t track,
                                      std::int32_t ramSlot, std::uint8_t assignFlagA, std::uint8_t assignFlagB,
                                      std::int32_t assignOption,
                                      elektron::MidiRpcFsSampleAssignResponse::Data& result) = 0;
    virtual RpcResult fsSampleAssign (std::string path, std::int32_t track, std::int32_t ramSlot,
                                      std::uint8_t assignFlagA, std::uint8_t assignFlagB,
                                      std::int32_t assignOption,
                                      elektron::MidiRpcFsSampleAssignResponse::Data& result) = 0;
    virtual RpcResult fsSampleAssign (std::int32_t track, std::int32_t ramSlot, std::int32_t assignOption,
                                      elektron::MidiRpcFsSampleAssignResponse::Data& result) = 0;
    virtual RpcResult fsSampleAssign (std::int32_t jobId,
                                      elektron::MidiRpcFsSampleAssignResponse::Data& result) = 0;
    virtual bool supportsFsSampleAssign() = 0;
    virtual std::future<elektron::MidiRpcFsSampleAssignResponse::Data>
    fsSampleAssignAsync (std::int32_t hash, std::int32_t size, std::int32_t track, std::int32_t ramSlot,
                         std::uint8_t assignFlagA, std::uint8_t assignFlagB, std::int32_t assignOption) = 0;
    virtual std::future<elektron::MidiRpcFsSampleAssignResponse::Data>
    fsSampleAssignAsync (std::string path, std::int32_t track, std::int32_t ramSlot, std::uint8_t assignFlagA,
                         std::uint8_t assignFlagB, std::int32_t assignOption) = 0;
    virtual std::future<elektron::MidiRpcFsSampleAssignResponse::Data>
    fsSampleAssignAsync (std::int32_t track, std::int32_t ramSlot, std::int32_t assignOption) = 0;
    virtual std::future<elektron::MidiRpcFsSampleAssignResponse::Data> fsSampleAssignAsync (std::int32_t jobId) = 0;
    /** Sends the option's low byte. */
    virtual RpcResult
    fsSampleMemoryCompaction (std::int32_t compactionOption,
                              elektron::MidiRpcFsSampleMemoryCompactionResponse::Data& result) = 0;
    virtual bool supportsFsSampleMemoryCompaction() = 0;
    virtual std::future<elektron::MidiRpcFsSampleMemoryCompactionResponse::Data>
    fsSampleMemoryCompactionAsync (std::int32_t compactionOption) = 0;    /** The data storage, by path and by handle. Write open, write partial, write close, move, copy
        and rename answer "Device failed with operation" when the reply's ok is 0 (record filled);
        list, the reads, swap and clear never test it. The rename's onFailure is posted to the
        message thread once when ok is 0. The read open always asks with 2048 and true.
    */
    virtual std::future<elektron::MidiRpcDataListResponse::Data>
    dataListAsync (std::string path) = 0;
    virtual RpcResult dataList (std::string path, elektron::MidiRpcDataListResponse::Data& result) = 0;
    virtual std::future<elektron::MidiRpcDataListResponse::Data>
    dataListAsync (std::string path, std::int32_t listArgument1, std::int32_t listArgument2) = 0;
    virtual RpcResult dataList (std::string path, std::int32_t listArgument1, std::int32_t listArgument2, elektron::MidiRpcDataListResponse::Data& result) = 0;
    virtual std::future<elektron::MidiRpcDataReadOpenResponse::Data>
    dataReadOpenAsync (std::string path) = 0;
    virtual RpcResult dataReadOpen (std::string path, elektron::MidiRpcDataReadOpenResponse::Data& result) = 0;
    virtual std::future<elektron::MidiRpcDataReadPartialResponse::Data>
    dataReadPartialAsync (std::int32_t handle, std::int32_t chunkIndex) = 0;
    virtual RpcResult dataReadPartial (std::int32_t handle, std::int32_t chunkIndex, elektron::MidiRpcDataReadPartialResponse::Data& result) = 0;
    virtual std::future<elektron::MidiRpcDataReadCloseResponse::Data>
    dataReadCloseAsync (std::int32_t handle) = 0;
    virtual RpcResult dataReadClose (std::int32_t handle, elektron::MidiRpcDataReadCloseResponse::Data& result) = 0;
    virtual std::future<elektron::MidiRpcDataWriteOpenResponse::Data>
    dataWriteOpenAsync (std::string path, std::int32_t size) = 0;
    virtual RpcResult dataWriteOpen (std::string path, std::int32_t size, elektron::MidiRpcDataWriteOpenResponse::Data& result) = 0;
    virtual std::future<elektron::MidiRpcDataWritePartialResponse::Data>
    dataWritePartialAsync (std::int32_t handle, std::int32_t chunkIndex, const std::uint8_t* data, std::int32_t length) = 0;
    virtual RpcResult dataWritePartial (std::int32_t handle, std::int32_t chunkIndex, const std::uint8_t* data, std::int32_t length, elektron::MidiRpcDataWritePartialResponse::Data& result) = 0;
    virtual std::future<elektron::MidiRpcDataWriteCloseResponse::Data>
    dataWriteCloseAsync (std::int32_t handle, std::int32_t size) = 0;
    virtual RpcResult dataWriteClose (std::int32_t handle, std::int32_t size, elektron::MidiRpcDataWriteCloseResponse::Data& result) = 0;
    virtual std::future<elektron::MidiRpcDataMoveResponse::Data>
    dataMoveAsync (std::string sourcePath, std::string destinationPath) = 0;
    virtual RpcResult dataMove (std::string sourcePath, std::string destinationPath, elektron::MidiRpcDataMoveResponse::Data& result) = 0;
    virtual std::future<elektron::MidiRpcDataCopyResponse::Data>
    dataCopyAsync (std::string sourcePath, std::string destinationPath) = 0;
    virtual RpcResult dataCopy (std::string sourcePath, std::string destinationPath, elektron::MidiRpcDataCopyResponse::Data& result) = 0;
    virtual std::future<elektron::MidiRpcDataSwapResponse::Data>
    dataSwapAsync (std::string sourcePath, std::string destinationPath) = 0;
    virtual RpcResult dataSwap (std::string sourcePath, std::string destinationPath, elektron::MidiRpcDataSwapResponse::Data& result) = 0;
    virtual std::future<elektron::MidiRpcDataClearResponse::Data>
    dataClearAsync (std::string path) = 0;
    virtual RpcResult dataClear (std::string path, elektron::MidiRpcDataClearResponse::Data& result) = 0;
    virtual std::future<elektron::MidiRpcDataRenameResponse::Data>
    dataRenameAsync (std::string sourcePath, std::string destinationPath, std::function<void()> onFailure) = 0;
    virtual RpcResult dataRename (std::string sourcePath, std::string destinationPath, elektron::MidiRpcDataRenameResponse::Data& result) = 0;
    virtual bool supportsDataList() = 0;
    virtual bool supportsDataRead() = 0;
    virtual bool supportsDataWrite() = 0;
    virtual bool supportsDataMove() = 0;
    virtual bool supportsDataCopy() = 0;
    virtual bool supportsDataSwap() = 0;
    virtual bool supportsDataClear() = 0;
    virtual bool supportsDataRename() = 0;
    /** The operating-system upgrade: start (the size, the transport "sysex" and the flag), one
        block at an offset with its checksum, end (1 to finish, 0 to abandon). None of these reads
        the status: the caller reads status, nextOffset and statusText.
    */
    virtual std::future<elektron::MidiRpcOsUpgradeStartResponse::Data> osUpgradeStartAsync (std::int32_t size,
                                                                                            std::uint8_t upgradeFlag) = 0;
    virtual RpcResult osUpgradeStart (std::int32_t size, std::uint8_t upgradeFlag,
                                      elektron::MidiRpcOsUpgradeStartResponse::Data& result) = 0;
    virtual std::future<elektron::MidiRpcOsUpgradeWriteResponse::Data>
    osUpgradeWriteAsync (std::int32_t offset, const std::uint8_t* data, std::int32_t length) = 0;
    virtual RpcResult osUpgradeWrite (std::int32_t offset, const std::uint8_t* data, std::int32_t length,
                                      elektron::MidiRpcOsUpgradeWriteResponse::Data& result) = 0;
    virtual std::future<elektron::MidiRpcOsUpgradeEndResponse::Data> osUpgradeEndAsync (std::uint8_t finish) = 0;
    virtual RpcResult osUpgradeEnd (std::uint8_t finish, elektron::MidiRpcOsUpgradeEndResponse::Data& result) = 0;
    /** Ids 80, 81 and 82 alike. */
    virtual bool supportsOsUpgrade() = 0;
    /** Whole files of the raw drive and the data storage, and the OS image. Raw files go in
        chunks of 32768 bytes at byte offsets, data items by chunk number; a refused chunk ends the
        transfer ("Device failed with operation"). A failed or cancelled raw upload closes the
        writer and deletes the partial file; a failed data upload leaves its item open (logged).
        A raw download appends to bytes, a data download replaces them; a chunk whose checksum is
        wrong is asked for at most four times, and a size announced beyond 64 MiB fails before
        anything is reserved. The image goes in blocks of at most 2048 bytes from where the device
        says; a cancel, four blocks in a row that do not get further, or an offset beyond the
        image abandon the upgrade (end with finish 0). With upgradeFlag the end request is left
        out. Support is the caller's to ask.
    */
    virtual RpcResult writeDataFile (std::string path, const std::vector<std::uint8_t>& bytes,
                                     ProgressCallback progress) = 0;
    virtual RpcResult writeRawFile (std::string path, const std::vector<std::uint8_t>& bytes,
                                    ProgressCallback progress) = 0;
    virtual RpcResult writeOsUpgrade (const std::vector<std::uint8_t>& image, ProgressCallback progress,
                                      bool upgradeFlag) = 0;
    virtual RpcResult readRawFile (std::string path, std::vector<std::uint8_t>& bytes, ProgressCallback progress) = 0;
    /** expectedSize is for the progress only. */
    virtual RpcResult readDataFile (std::string path, std::vector<std::uint8_t>& bytes, int expectedSize,
                                    ProgressCallback progress) = 0;
};

//==============================================================================
/**
    One connected instrument, over a worker that it owns. Creating it connects the link again and
    starts the connection check on its thread "RpcDevice": ping (which tells the supported
    requests), software version and, when supported, the storage space of storage 1.

    Operations may be called from any thread. A synchronous one blocks its caller until the reply,
    the worker's discard about 20 s after the first send, or the loss of the link; called on the
    message thread, it also holds up the port watch that notices a lost port. A waiting caller holds no lock
   and looks at its future every 100 ms, so that a request to its thread to exit, or a worker whose thread has
   ended, ends the wait.
*/
class RpcDevice : public RpcDeviceIfc, public Elektron::noncopyable
{
public:
    /** Takes the worker (may be nullptr: every operation then fails at once).
        @throws MidiRpcException when the link cannot connect again
    */
    explicit RpcDevice (std::unique_ptr<CommunicationWorkerIfc> worker);

    /** Ends the check (waiting up to 1000 ms), stops and deletes the worker. */
    ~RpcDevice() override;

    bool startConnectionCheck() override;
    bool isConnectionCheckRunning() override;
    bool reconnect() override;
    void disconnect() override;
    bool isDisconnected() override;
    void onWorkerDeviceDisconnected() override;

    elektron::MidiRpcPingResponse::DeviceInfo getCachedDeviceInfo() override;
    elektron::MidiRpcSoftwareVersionResponse::Data getCachedSoftwareVersion() override;
    elektron::MidiRpcStorageSpaceResponse::Data getCachedStorageSpace() override;
    bool supportsRequest (std::uint8_t requestId) override;

    RpcResult ping (elektron::MidiRpcPingResponse::DeviceInfo& info) override;
    RpcResult softwareVersion (elektron::MidiRpcSoftwareVersionResponse::Data& version) override;
    RpcResult deviceUID (elektron::MidiRpcDeviceUIDResponse::Data& uid) override;
    bool supportsDeviceUID() override;
    RpcResult fsSampleReadDir (std::string path,
                               std::vector<elektron::MidiRpcFsSampleReadDirResponse::Entry>& result) override;
    bool supportsFsSampleReadDir() override;
    RpcResult fsRawReadDir (std::string path,
                            std::vector<elektron::MidiRpcFsRawReadDirResponse::Entry>& result) override;
    bool supportsFsRawReadDir() override;
    RpcResult fsSampleDeleteFile (std::string path, bool& ok) override;
    bool supportsFsSampleDeleteFile() override;
    RpcResult fsSampleRenameFile (std::string sourcePath, std::string destinationPath, bool& ok) override;
    bool supportsFsSampleRenameFile() override;
    RpcResult fsRawDeleteFile (std::string path, bool& ok) override;
    bool supportsFsRawDeleteFile() override;
    RpcResult fsRawRenameFile (std::string sourcePath, std::string destinationPath, bool& ok) override;
    bool supportsFsRawRenameFile() override;
    RpcResult fsSampleGetFileInfoFromPathV1 (
        std::string path, elektron::MidiRpcFsSampleGetFileInfoFromPathV1Response::Data& result) override;
    bool supportsFsSampleGetFileInfoFromPathV1() override;
    RpcResult
    fsRawGetFileInfoFromPathV2 (std::string path,
                                elektron::MidiRpcFsRawGetFileInfoFromPathV2Response::Data& result) override;
    bool supportsFsRawGetFileInfoFromPathV2() override;
    RpcResult fsSampleGetFileInfoFromHashAndSize (
        std::uint32_t hash, std::uint32_t size,
        elektron::MidiRpcFsSampleGetFileInfoFromHashAndSizeResponse::Data& result) override;
    bool supportsFsSampleGetFileInfoFromHashAndSize() override;
    RpcResult fsRawGetFileInfoFromHashAndSize (
        std::uint32_t hash, std::uint32_t size,
        elektron::MidiRpcFsRawGetFileInfoFromHashAndSizeResponse::Data& result) override;
    bool supportsFsRawGetFileInfoFromHashAndSize() override;
    RpcResult fsSampleCreateDir (std::string path, bool& ok) override;
    bool supportsFsSampleCreateDir() override;
    RpcResult fsRawCreateDir (std::string path, bool& ok) override;
    bool supportsFsRawCreateDir() override;
    RpcResult fsSampleDeleteDir (std::string path, bool& ok) override;
    bool supportsFsSampleDeleteDir() override;
    RpcResult fsRawDeleteDir (std::string path, bool& ok) override;
    bool supportsFsRawDeleteDir() override;
    RpcResult
    fsSampleOpenFileForRead (std::string path,
                             elektron::MidiRpcFsSampleOpenFileForReadResponse::Data& result) override;
    RpcResult
    fsSampleCloseFileReader (std::int32_t handle,
                             elektron::MidiRpcFsSampleCloseFileReaderResponse::Data& result) override;
    RpcResult fsSampleReadFileV2 (std::int32_t handle, std::int32_t offset, std::int32_t length,
                                  elektron::MidiRpcReadFileResponse::Data& result) override;
    bool supportsFsSampleReadFile() override;
    RpcResult fsRawOpenFileForRead (std::string path,
                                    elektron::MidiRpcFsRawOpenFileForReadResponse::Data& result) override;
    RpcResult fsRawCloseFileReader (std::int32_t handle,
                                    elektron::MidiRpcFsRawCloseFileReaderResponse::Data& result) override;
    RpcResult fsRawReadFileV2 (std::int32_t handle, std::int32_t offset, std::int32_t length,
                               elektron::MidiRpcReadFileResponse::Data& result) override;
    bool supportsFsRawReadFile() override;
    RpcResult
    fsSampleOpenFileForWrite (std::string path, std::int32_t size,
                              elektron::MidiRpcFsSampleOpenFileForWriteResponse::Data& result) override;
    RpcResult
    fsSampleCloseFileWriter (std::int32_t handle, std::int32_t size,
                             elektron::MidiRpcFsSampleCloseFileWriterResponse::Data& result) override;
    RpcResult fsSampleWriteFileV2 (std::int32_t handle, std::int32_t offset, const std::uint8_t* data,
                                   std::int32_t length,
                                   elektron::MidiRpcWriteFileResponse::Data& result) override;
    bool supportsFsSampleWriteFile() override;
    RpcResult fsRawOpenFileForWrite (std::string path, std::int32_t size,
                                     elektron::MidiRpcFsRawOpenFileForWriteResponse::Data& result) override;
    RpcResult fsRawCloseFileWriter (std::int32_t handle, std::int32_t size,
                                    elektron::MidiRpcFsRawCloseFileWriterResponse::Data& result) override;
    RpcResult fsRawWriteFileV2 (std::int32_t handle, std::int32_t offset, const std::uint8_t* data,
                                std::int32_t length,
                                elektron::MidiRpcWriteFileResponse::Data& result) override;
    bool supportsFsRawWriteFile() override;
    RpcResult findSampleFileByContent (const std::vector<std::uint8_t>& bytes, bool& found,
                                       std::string& path) override;
    bool supportsFindSampleFileByContent() override;
    RpcResult findRawFileByContent (const std::vector<std::uint8_t>& bytes, bool& found,
                                    std::string& path) override;
    bool supportsFindRawFileByContent() override;
    RpcResult writeSampleFile (std::string path, const std::vector<std::uint8_t>& bytes,
                               ProgressCallback progress) override;
    RpcResult writeAudioFile (std::string path, const std::vector<std::int16_t>& samples, int numSamples,
                              int sampleRate, int loopType, int loopStart, int loopEnd,
                              ProgressCallback progress) override;
    RpcResult writeAudioFile (std::string path, juce::AudioSource* source, int numSamples, int sampleRate,
                              int loopType, int loopStart, int loopEnd, ProgressCallback progress) override;
    RpcResult writeAudioFile (std::string path, juce::AudioFormatReaderSource* source,
                              ProgressCallback progress) override;
    RpcResult readSampleFile (std::string path, std::vector<std::uint8_t>& bytes,
                              ProgressCallback progress) override;
    RpcResult readAudioFile (std::string path, std::vector<std::int16_t>& samples, int& numSamples,
                             int& sampleRate, int& loopType, int& loopStart, int& loopEnd,
                             ProgressCallback progress) override;
    RpcResult storageSpace (std::uint8_t storageSelector,
                            elektron::MidiRpcStorageSpaceResponse::Data& space) override;
    bool supportsStorageSpace() override;
    bool sendMidiMessage (const juce::MidiMessage& message) override;
    std::future<elektron::MidiRpcPingResponse::DeviceInfo> pingAsync() override;
    std::future<elektron::MidiRpcSoftwareVersionResponse::Data> softwareVersionAsync() override;
    std::future<elektron::MidiRpcDeviceUIDResponse::Data> deviceUIDAsync() override;
    std::future<std::vector<elektron::MidiRpcFsSampleReadDirResponse::Entry>>
    fsSampleReadDirAsync (std::string path) override;
    std::future<std::vector<elektron::MidiRpcFsRawReadDirResponse::Entry>>
    fsRawReadDirAsync (std::string path) override;
    std::future<elektron::MidiRpcFsSampleDeleteFileResponse::Data>
    fsSampleDeleteFileAsync (std::string path, std::function<void()> onFailure) override;
    std::future<elektron::MidiRpcFsSampleRenameFileResponse::Data>
    fsSampleRenameFileAsync (std::string sourcePath, std::string destinationPath,
                             std::function<void()> onFailure) override;
    std::future<elektron::MidiRpcFsRawDeleteFileResponse::Data>
    fsRawDeleteFileAsync (std::string path, std::function<void()> onFailure) override;
    std::future<elektron::MidiRpcFsRawRenameFileResponse::Data>
    fsRawRenameFileAsync (std::string sourcePath, std::string destinationPath,
                          std::function<void()> onFailure) override;
    std::future<elektron::MidiRpcFsSampleGetFileInfoFromPathV1Response::Data>
    fsSampleGetFileInfoFromPathV1Async (std::string path) override;
    std::future<elektron::MidiRpcFsSampleGetFileInfoFromHashAndSizeResponse::Data>
    fsSampleGetFileInfoFromHashAndSizeAsync (std::uint32_t hash, std::uint32_t size) override;
    std::future<elektron::MidiRpcFsRawGetFileInfoFromPathV2Response::Data>
    fsRawGetFileInfoFromPathV2Async (std::string path) override;
    std::future<elektron::MidiRpcFsRawGetFileInfoFromHashAndSizeResponse::Data>
    fsRawGetFileInfoFromHashAndSizeAsync (std::uint32_t hash, std::uint32_t size) override;
    std::future<elektron::MidiRpcFsSampleCreateDirResponse::Data>
    fsSampleCreateDirAsync (std::string path, std::function<void()> onSuccess,
                            std::function<void()> onFailure) override;
    std::future<elektron::MidiRpcFsRawCreateDirResponse::Data>
    fsRawCreateDirAsync (std::string path, std::function<void()> onSuccess,
                         std::function<void()> onFailure) override;
    std::future<elektron::MidiRpcFsSampleDeleteDirResponse::Data>
    fsSampleDeleteDirAsync (std::string path, std::function<void()> onFailure) override;
    std::future<elektron::MidiRpcFsRawDeleteDirResponse::Data>
    fsRawDeleteDirAsync (std::string path, std::function<void()> onFailure) override;
    std::future<elektron::MidiRpcFsSampleOpenFileForReadResponse::Data>
    fsSampleOpenFileForReadAsync (std::string path) override;
    std::future<elektron::MidiRpcFsSampleCloseFileReaderResponse::Data>
    fsSampleCloseFileReaderAsync (std::int32_t handle) override;
    std::future<elektron::MidiRpcReadFileResponse::Data>
    fsSampleReadFileV2Async (std::int32_t handle, std::int32_t offset, std::int32_t length) override;
    std::future<elektron::MidiRpcFsRawOpenFileForReadResponse::Data>
    fsRawOpenFileForReadAsync (std::string path) override;
    std::future<elektron::MidiRpcFsRawCloseFileReaderResponse::Data>
    fsRawCloseFileReaderAsync (std::int32_t handle) override;
    std::future<elektron::MidiRpcReadFileResponse::Data>
    fsRawReadFileV2Async (std::int32_t handle, std::int32_t offset, std::int32_t length) override;
    std::future<elektron::MidiRpcFsSampleOpenFileForWriteResponse::Data>
    fsSampleOpenFileForWriteAsync (std::string path, std::int32_t size) override;
    std::future<elektron::MidiRpcFsSampleCloseFileWriterResponse::Data>
    fsSampleCloseFileWriterAsync (std::int32_t handle, std::int32_t size) override;
    std::future<elektron::MidiRpcWriteFileResponse::Data>
    fsSampleWriteFileV2Async (std::int32_t handle, std::int32_t offset, const std::uint8_t* data,
                              std::int32_t length) override;
    std::future<elektron::MidiRpcFsRawOpenFileForWriteResponse::Data>
    fsRawOpenFileForWriteAsync (std::string path, std::int32_t size) override;
    std::future<elektron::MidiRpcFsRawCloseFileWriterResponse::Data>
    fsRawCloseFileWriterAsync (std::int32_t handle, std::int32_t size) override;
    std::future<elektron::MidiRpcWriteFileResponse::Data>
    fsRawWriteFileV2Async (std::int32_t handle, std::int32_t offset, const std::uint8_t* data,
                           std::int32_t length) override;
    bool audioFileMatchesHashAndSize (const juce::File& file, std::uint32_t hash,
                                      std::uint32_t size) override;
    std::future<elektron::MidiRpcStorageSpaceResponse::Data>
    storageSpaceAsync (std::uint8_t storageSelector) override;
    RpcResult fsSampleGetFileInfoFromPathV2 (
        std::string path, elektron::MidiRpcFsSampleGetFileInfoFromPathV2Response::Data& result) override;
    bool supportsFsSampleGetFileInfoFromPathV2() override;
    std::future<elektron::MidiRpcFsSampleGetFileInfoFromPathV2Response::Data>
    fsSampleGetFileInfoFromPathV2Async (std::string path) override;
    RpcResult tempoRead (elektron::MidiRpcTempoReadResponse::Data& tempo) override;
    bool supportsTempoRead() override;
    std::future<elektron::MidiRpcTempoReadResponse::Data> tempoReadAsync() override;
    RpcResult tempoWrite (std::uint8_t tempoSelector, float bpm,
                          elektron::MidiRpcTempoWriteResponse::Data& reply) override;
    bool supportsTempoWrite() override;
    std::future<elektron::MidiRpcTempoWriteResponse::Data> tempoWriteAsync (std::uint8_t tempoSelector,
                                                                            float bpm) override;
    RpcResult fsSampleListRam (elektron::MidiRpcFsSampleListRamResponse::Data& result) override;
    RpcResult fsSampleListRam (std::uint16_t fromSlot, std::uint16_t toSlot,
                                       elektron::MidiRpcFsSampleListRamResponse::Data& result) override;
    bool supportsFsSampleListRam() override;
    std::future<elektron::MidiRpcFsSampleListRamResponse::Data> fsSampleListRamAsync() override;
    std::future<elektron::MidiRpcFsSampleListRamResponse::Data>
    fsSampleListRamAsync (std::uint16_t fromSlot, std::uint16_t toSlot) override;
    RpcResult fsSampleClearRam (const std::vector<std::uint16_t>& slots,
                                        elektron::MidiRpcFsSampleClearRamResponse::Data& result) override;
    RpcResult fsSampleClearRam (std::uint8_t clearOption,
                                        elektron::MidiRpcFsSampleClearRamResponse::Data& result) override;
    bool supportsFsSampleClearRam() override;
    std::future<elektron::MidiRpcFsSampleClearRamResponse::Data>
    fsSampleClearRamAsync (const std::vector<std::uint16_t>& slots) override;
    std::future<elektron::MidiRpcFsSampleClearRamResponse::Data>
    fsSampleClearRamAsync (std::uint8_t clearOption) override;
    RpcResult fsSampleAssign (std::int32_t hash, std::int32_t size, std::int32_t track,
                                      std::int32_t ramSlot, std::uint8_t assignFlagA, std::uint8_t assignFlagB,
                                      std::int32_t assignOption,
                                      elektron::MidiRpcFsSampleAssignResponse::Data& result) override;
    RpcResult fsSampleAssign (std::string path, std::int32_t track, std::int32_t ramSlot,
                                      std::uint8_t assignFlagA, std::uint8_t assignFlagB,
                                      std::int32_t assignOption,
                                      elektron::MidiRpcFsSampleAssignResponse::Data& result) override;
    RpcResult fsSampleAssign (std::int32_t track, std::int32_t ramSlot, std::int32_t assignOption,
                                      elektron::MidiRpcFsSampleAssignResponse::Data& result) override;
    RpcResult fsSampleAssign (std::int32_t jobId,
                                      elektron::MidiRpcFsSampleAssignResponse::Data& result) override;
    bool supportsFsSampleAssign() override;
    std::future<elektron::MidiRpcFsSampleAssignResponse::Data>
    fsSampleAssignAsync (std::int32_t hash, std::int32_t size, std::int32_t track, std::int32_t ramSlot,
                         std::uint8_t assignFlagA, std::uint8_t assignFlagB, std::int32_t assignOption) override;
    std::future<elektron::MidiRpcFsSampleAssignResponse::Data>
    fsSampleAssignAsync (std::string path, std::int32_t track, std::int32_t ramSlot, std::uint8_t assignFlagA,
                         std::uint8_t assignFlagB, std::int32_t assignOption) override;
    std::future<elektron::MidiRpcFsSampleAssignResponse::Data>
    fsSampleAssignAsync (std::int32_t track, std::int32_t ramSlot, std::int32_t assignOption) override;
    std::future<elektron::MidiRpcFsSampleAssignResponse::Data> fsSampleAssignAsync (std::int32_t jobId) override;
    RpcResult
    fsSampleMemoryCompaction (std::int32_t compactionOption,
                              elektron::MidiRpcFsSampleMemoryCompactionResponse::Data& result) override;
    bool supportsFsSampleMemoryCompaction() override;
    std::future<elektron::MidiRpcFsSampleMemoryCompactionResponse::Data>
    fsSampleMemoryCompactionAsync (std::int32_t compactionOption) override;
    std::future<elektron::MidiRpcDataListResponse::Data>
    dataListAsync (std::string path) override;
    RpcResult dataList (std::string path, elektron::MidiRpcDataListResponse::Data& result) override;
    std::future<elektron::MidiRpcDataListResponse::Data>
    dataListAsync (std::string path, std::int32_t listArgument1, std::int32_t listArgument2) override;
    RpcResult dataList (std::string path, std::int32_t listArgument1, std::int32_t listArgument2, elektron::MidiRpcDataListResponse::Data& result) override;
    std::future<elektron::MidiRpcDataReadOpenResponse::Data>
    dataReadOpenAsync (std::string path) override;
    RpcResult dataReadOpen (std::string path, elektron::MidiRpcDataReadOpenResponse::Data& result) override;
    std::future<elektron::MidiRpcDataReadPartialResponse::Data>
    dataReadPartialAsync (std::int32_t handle, std::int32_t chunkIndex) override;
    RpcResult dataReadPartial (std::int32_t handle, std::int32_t chunkIndex, elektron::MidiRpcDataReadPartialResponse::Data& result) override;
    std::future<elektron::MidiRpcDataReadCloseResponse::Data>
    dataReadCloseAsync (std::int32_t handle) override;
    RpcResult dataReadClose (std::int32_t handle, elektron::MidiRpcDataReadCloseResponse::Data& result) override;
    std::future<elektron::MidiRpcDataWriteOpenResponse::Data>
    dataWriteOpenAsync (std::string path, std::int32_t size) override;
    RpcResult dataWriteOpen (std::string path, std::int32_t size, elektron::MidiRpcDataWriteOpenResponse::Data& result) override;
    std::future<elektron::MidiRpcDataWritePartialResponse::Data>
    dataWritePartialAsync (std::int32_t handle, std::int32_t chunkIndex, const std::uint8_t* data, std::int32_t length) override;
    RpcResult dataWritePartial (std::int32_t handle, std::int32_t chunkIndex, const std::uint8_t* data, std::int32_t length, elektron::MidiRpcDataWritePartialResponse::Data& result) override;
    std::future<elektron::MidiRpcDataWriteCloseResponse::Data>
    dataWriteCloseAsync (std::int32_t handle, std::int32_t size) override;
    RpcResult dataWriteClose (std::int32_t handle, std::int32_t size, elektron::MidiRpcDataWriteCloseResponse::Data& result) override;
    std::future<elektron::MidiRpcDataMoveResponse::Data>
    dataMoveAsync (std::string sourcePath, std::string destinationPath) override;
    RpcResult dataMove (std::string sourcePath, std::string destinationPath, elektron::MidiRpcDataMoveResponse::Data& result) override;
    std::future<elektron::MidiRpcDataCopyResponse::Data>
    dataCopyAsync (std::string sourcePath, std::string destinationPath) override;
    RpcResult dataCopy (std::string sourcePath, std::string destinationPath, elektron::MidiRpcDataCopyResponse::Data& result) override;
    std::future<elektron::MidiRpcDataSwapResponse::Data>
    dataSwapAsync (std::string sourcePath, std::string destinationPath) override;
    RpcResult dataSwap (std::string sourcePath, std::string destinationPath, elektron::MidiRpcDataSwapResponse::Data& result) override;
    std::future<elektron::MidiRpcDataClearResponse::Data>
    dataClearAsync (std::string path) override;
    RpcResult dataClear (std::string path, elektron::MidiRpcDataClearResponse::Data& result) override;
    std::future<elektron::MidiRpcDataRenameResponse::Data>
    dataRenameAsync (std::string sourcePath, std::string destinationPath, std::function<void()> onFailure) override;
    RpcResult dataRename (std::string sourcePath, std::string destinationPath, elektron::MidiRpcDataRenameResponse::Data& result) override;
    bool supportsDataList() override;
    bool supportsDataRead() override;
    bool supportsDataWrite() override;
    bool supportsDataMove() override;
    bool supportsDataCopy() override;
    bool supportsDataSwap() override;
    bool supportsDataClear() override;
    bool supportsDataRename() override;
    std::future<elektron::MidiRpcOsUpgradeStartResponse::Data> osUpgradeStartAsync (std::int32_t size,
                                                                                            std::uint8_t upgradeFlag) override;
    RpcResult osUpgradeStart (std::int32_t size, std::uint8_t upgradeFlag,
                                      elektron::MidiRpcOsUpgradeStartResponse::Data& result) override;
    std::future<elektron::MidiRpcOsUpgradeWriteResponse::Data>
    osUpgradeWriteAsync (std::int32_t offset, const std::uint8_t* data, std::int32_t length) override;
    RpcResult osUpgradeWrite (std::int32_t offset, const std::uint8_t* data, std::int32_t length,
                                      elektron::MidiRpcOsUpgradeWriteResponse::Data& result) override;
    std::future<elektron::MidiRpcOsUpgradeEndResponse::Data> osUpgradeEndAsync (std::uint8_t finish) override;
    RpcResult osUpgradeEnd (std::uint8_t finish, elektron::MidiRpcOsUpgradeEndResponse::Data& result) override;
    bool supportsOsUpgrade() override;
    RpcResult writeDataFile (std::string path, const std::vector<std::uint8_t>& bytes,
                             ProgressCallback progress) override;
    RpcResult writeRawFile (std::string path, const std::vector<std::uint8_t>& bytes,
                            ProgressCallback progress) override;
    RpcResult writeOsUpgrade (const std::vector<std::uint8_t>& image, ProgressCallback progress,
                              bool upgradeFlag) override;
    RpcResult readRawFile (std::string path, std::vector<std::uint8_t>& bytes, ProgressCallback progress) override;
    RpcResult readDataFile (std::string path, std::vector<std::uint8_t>& bytes, int expectedSize,
                            ProgressCallback progress) override;

    /** The largest raw file or data item a transfer takes on the device's word. */
    static constexpr std::uint32_t maxTransferBytes = 64u << 20;

    //==============================================================================
    /** Throws the not-supported error unless supportsRequest answers true. */
    void requireSupported (std::uint8_t requestId);

    /** Waits for the future in steps of 100 ms. True once it is ready; false when the calling
        juce::Thread is asked to exit, when there is no worker, when the worker's thread has ended
        (nothing would ever answer or drop a request queued after that) or when limitMs has passed.
    */
    template <typename Value>
    bool waitForFuture (std::future<Value>& future, std::optional<int> limitMs = std::nullopt)
    {
        const auto start = std::chrono::steady_clock::now();

        for (;;)
        {
            const bool ready = future.wait_for (std::chrono::milliseconds (100)) == std::future_status::ready;

            if (juce::Thread::currentThreadShouldExit() || worker == nullptr)
                return false;

            if (limitMs.has_value() &&
                std::chrono::steady_clock::now() - start > std::chrono::milliseconds (*limitMs))
                return false;

            if (ready)
                return true;

            // A worker's thread drops its queue before it ends, so a future not ready once the
            // thread is seen stopped belongs to a request nothing will ever answer.
            if (!worker->isRunning())
                return future.wait_for (std::chrono::seconds (0)) == std::future_status::ready;
        }
    }

    static constexpr const char* notSupportedText = "Operation not supported by this device and OS version.";
    static constexpr const char* threadExitText = "Aborted due to thread exit";
    static constexpr const char* deviceFailedText = "Device failed with operation";

private:
    void runConnectionCheck();

    template <typename Response>
    std::future<typename Response::Data> queueRequest (std::shared_ptr<elektron::MidiRpcMessage> request);

    template <typename Response, typename GetRecord>
    auto queueRequest (std::shared_ptr<elektron::MidiRpcMessage> request, GetRecord getRecord)
        -> std::future<decltype (getRecord (std::declval<const Response&>()))>;

    /** Queues a request whose reply carries ok; once the record is stored, posts onSuccess (ok
        non-zero) or onFailure (ok 0) to the message thread, when not empty.
    */
    template <typename Response>
    std::future<typename Response::Data>
    queueStatusRequest (std::shared_ptr<elektron::MidiRpcMessage> request, std::function<void()> onSuccess,
                        std::function<void()> onFailure);

    template <typename Value, typename StartCall, typename OnSuccess>
    RpcResult callSynchronously (StartCall&& startCall, Value& target, OnSuccess&& onSuccess);

    /** Fills the record once it arrives, then fails "Device failed with operation" unless isOk. */
    template <typename Value, typename StartCall, typename IsOk>
    RpcResult callWithStatus (StartCall&& startCall, Value& record, IsOk&& isOk);

    /** The same for the flag replies, giving the caller only the flag. */
    template <typename StartCall> RpcResult callWithFlag (StartCall&& startCall, bool& ok);

    /** Asks for each id in order and answers false at the first one missing. */
    bool supportsAll (std::initializer_list<std::uint8_t> requestIds);

    /** Closes a writer whose transfer failed and deletes what it wrote. */
    void abandonUpload (const std::string& path, std::int32_t handle, std::int32_t size);

    /** Closes a reader whose transfer failed; its outcome does not change the failure. */
    void abandonDownload (std::int32_t handle);

    Elektron::InternalThread connectionCheckThread;
    std::unique_ptr<CommunicationWorkerIfc> worker;

    std::bitset<256> supportedRequests;
    std::recursive_mutex supportLock;

    std::unique_ptr<elektron::MidiRpcPingResponse::DeviceInfo> cachedDeviceInfo;
    std::unique_ptr<elektron::MidiRpcSoftwareVersionResponse::Data> cachedSoftwareVersion;
    std::unique_ptr<elektron::MidiRpcStorageSpaceResponse::Data> cachedStorageSpace;
    std::recursive_mutex cacheLock;

    const juce::String failureText{"Connection failed"};

    // Opens local audio files for comparison with the drive's; JUCE's basic formats.
    juce::AudioFormatManager formatManager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RpcDevice)
};
} // namespace elektron::midi_rpc
