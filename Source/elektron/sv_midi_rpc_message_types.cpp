#include "sv_midi_rpc_message_types.h"

#include <array>

namespace elektron
{
namespace
{
using MakeTyped = std::shared_ptr<MidiRpcMessage> (*) (const MidiRpcMessage&);

template <typename Message> std::shared_ptr<MidiRpcMessage> makeAs (const MidiRpcMessage& message)
{
    return std::make_shared<Message> (message);
}

/** One operation of the protocol: its request class and its response class. */
struct Operation
{
    std::uint8_t requestId;
    MakeTyped makeRequest;
    MakeTyped makeResponse;
};

template <typename Request, typename Response> constexpr Operation operation()
{
    static_assert (Response::typeId == Request::typeId + 0x80, "a response's id is its request's plus 128");
    return {Request::typeId, &makeAs<Request>, &makeAs<Response>};
}

// Every operation the application knows, by id. The blocks of 16 group them loosely; within the
// drives' blocks the sample and raw families interleave.
constexpr Operation operations[] = {
    // Device information and tempo
    operation<MidiRpcPingRequest, MidiRpcPingResponse>(),
    operation<MidiRpcSoftwareVersionRequest, MidiRpcSoftwareVersionResponse>(),
    operation<MidiRpcDeviceUIDRequest, MidiRpcDeviceUIDResponse>(),
    operation<MidiRpcScreenshotRequest, MidiRpcScreenshotResponse>(),
    operation<MidiRpcStorageSpaceRequest, MidiRpcStorageSpaceResponse>(),
    operation<MidiRpcTempoReadRequest, MidiRpcTempoReadResponse>(),
    operation<MidiRpcTempoWriteRequest, MidiRpcTempoWriteResponse>(),

    // Directories and sample memory
    operation<MidiRpcFsSampleReadDirRequest, MidiRpcFsSampleReadDirResponse>(),
    operation<MidiRpcFsSampleCreateDirRequest, MidiRpcFsSampleCreateDirResponse>(),
    operation<MidiRpcFsSampleDeleteDirRequest, MidiRpcFsSampleDeleteDirResponse>(),
    operation<MidiRpcEnumerateFilesRequest, MidiRpcEnumerateFilesResponse>(),
    operation<MidiRpcFsRawReadDirRequest, MidiRpcFsRawReadDirResponse>(),
    operation<MidiRpcFsRawCreateDirRequest, MidiRpcFsRawCreateDirResponse>(),
    operation<MidiRpcFsRawDeleteDirRequest, MidiRpcFsRawDeleteDirResponse>(),
    operation<MidiRpcFsSampleListRamRequest, MidiRpcFsSampleListRamResponse>(),
    operation<MidiRpcFsSampleClearRamRequest, MidiRpcFsSampleClearRamResponse>(),
    operation<MidiRpcFsSampleAssignRequest, MidiRpcFsSampleAssignResponse>(),

    // File information, deletion and renaming
    operation<MidiRpcFsSampleDeleteFileRequest, MidiRpcFsSampleDeleteFileResponse>(),
    operation<MidiRpcFsSampleRenameFileRequest, MidiRpcFsSampleRenameFileResponse>(),
    operation<MidiRpcFsSampleGetFileInfoFromPathV1Request, MidiRpcFsSampleGetFileInfoFromPathV1Response>(),
    operation<MidiRpcFsSampleGetFileInfoFromHashAndSizeRequest,
              MidiRpcFsSampleGetFileInfoFromHashAndSizeResponse>(),
    operation<MidiRpcFsRawDeleteFileRequest, MidiRpcFsRawDeleteFileResponse>(),
    operation<MidiRpcFsRawRenameFileRequest, MidiRpcFsRawRenameFileResponse>(),
    operation<MidiRpcFsRawGetFileInfoFromPathV1Request, MidiRpcFsRawGetFileInfoFromPathV1Response>(),
    operation<MidiRpcFsRawGetFileInfoFromHashAndSizeRequest,
              MidiRpcFsRawGetFileInfoFromHashAndSizeResponse>(),
    operation<MidiRpcFsSampleGetFileInfoFromPathV2Request, MidiRpcFsSampleGetFileInfoFromPathV2Response>(),
    operation<MidiRpcFsSampleMemoryCompactionRequest, MidiRpcFsSampleMemoryCompactionResponse>(),

    // Reading files
    operation<MidiRpcFsSampleOpenFileForReadRequest, MidiRpcFsSampleOpenFileForReadResponse>(),
    operation<MidiRpcFsSampleCloseFileReaderRequest, MidiRpcFsSampleCloseFileReaderResponse>(),
    operation<MidiRpcFsSampleReadFileV1Request, MidiRpcFsSampleReadFileV1Response>(),
    operation<MidiRpcFsRawOpenFileForReadRequest, MidiRpcFsRawOpenFileForReadResponse>(),
    operation<MidiRpcFsRawCloseFileReaderRequest, MidiRpcFsRawCloseFileReaderResponse>(),
    operation<MidiRpcFsRawReadFileV1Request, MidiRpcFsRawReadFileV1Response>(),
    operation<MidiRpcFsSampleReadFileV2Request, MidiRpcFsSampleReadFileV2Response>(),
    operation<MidiRpcFsRawReadFileV2Request, MidiRpcFsRawReadFileV2Response>(),
    operation<MidiRpcFsRawGetFileInfoFromPathV2Request, MidiRpcFsRawGetFileInfoFromPathV2Response>(),

    // Writing files
    operation<MidiRpcFsSampleOpenFileForWriteRequest, MidiRpcFsSampleOpenFileForWriteResponse>(),
    operation<MidiRpcFsSampleCloseFileWriterRequest, MidiRpcFsSampleCloseFileWriterResponse>(),
    operation<MidiRpcFsSampleWriteFileV1Request, MidiRpcFsSampleWriteFileV1Response>(),
    operation<MidiRpcFsRawOpenFileForWriteRequest, MidiRpcFsRawOpenFileForWriteResponse>(),
    operation<MidiRpcFsRawCloseFileWriterRequest, MidiRpcFsRawCloseFileWriterResponse>(),
    operation<MidiRpcFsRawWriteFileV1Request, MidiRpcFsRawWriteFileV1Response>(),
    operation<MidiRpcFsSampleWriteFileV2Request, MidiRpcFsSampleWriteFileV2Response>(),
    operation<MidiRpcFsRawWriteFileV2Request, MidiRpcFsRawWriteFileV2Response>(),

    // Operating-system upgrade
    operation<MidiRpcOsUpgradeStartRequest, MidiRpcOsUpgradeStartResponse>(),
    operation<MidiRpcOsUpgradeWriteRequest, MidiRpcOsUpgradeWriteResponse>(),
    operation<MidiRpcOsUpgradeEndRequest, MidiRpcOsUpgradeEndResponse>(),

    // Data storage
    operation<MidiRpcDataListRequest, MidiRpcDataListResponse>(),
    operation<MidiRpcDataReadOpenRequest, MidiRpcDataReadOpenResponse>(),
    operation<MidiRpcDataReadPartialRequest, MidiRpcDataReadPartialResponse>(),
    operation<MidiRpcDataReadCloseRequest, MidiRpcDataReadCloseResponse>(),
    operation<MidiRpcDataWriteOpenRequest, MidiRpcDataWriteOpenResponse>(),
    operation<MidiRpcDataWritePartialRequest, MidiRpcDataWritePartialResponse>(),
    operation<MidiRpcDataWriteCloseRequest, MidiRpcDataWriteCloseResponse>(),
    operation<MidiRpcDataMoveRequest, MidiRpcDataMoveResponse>(),
    operation<MidiRpcDataCopyRequest, MidiRpcDataCopyResponse>(),
    operation<MidiRpcDataClearRequest, MidiRpcDataClearResponse>(),
    operation<MidiRpcDataSwapRequest, MidiRpcDataSwapResponse>(),
    operation<MidiRpcDataRenameRequest, MidiRpcDataRenameResponse>(),
};

static_assert (std::size (operations) == 59);

/** The table by type id, requests and responses alike; unknown ids hold nothing. */
const std::array<MakeTyped, 256>& getMakersById()
{
    static const auto makers = []
    {
        std::array<MakeTyped, 256> byId{};

        for (const auto& op : operations)
        {
            byId[op.requestId] = op.makeRequest;
            byId[op.requestId + 0x80u] = op.makeResponse;
        }

        return byId;
    }();

    return makers;
}
} // namespace

std::shared_ptr<MidiRpcMessage> makeTypedMessage (std::shared_ptr<MidiRpcMessage>&& message)
{
    auto generic = std::move (message);

    if (generic == nullptr)
        return {};

    if (const auto make = getMakersById()[generic->getType()])
        return make (*generic);

    return generic;
}
} // namespace elektron
