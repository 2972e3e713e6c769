#include "sv_local_api_response.h"

#include <foundation/sv_user_audio_formats.h>
#include <foundation/sv_regular_file.h>
#include <foundation/z_crash_submitter.h>

#include <civetweb.h>
#include <nlohmann/json.hpp>

//==============================================================================
ApiLogger::ApiLogger (const juce::String& requestIdentifier, SvLogger& targetLogger)
    : prefix (requestIdentifier), target (targetLogger)
{
}

ApiLogger::~ApiLogger() = default;

void ApiLogger::log (const juce::String& text)
{
    target.log (prefix + ": " + text);
}

void ApiLogger::logWarning (const juce::String& text)
{
    target.logWarning (prefix + ": " + text);
}

void ApiLogger::logError (const juce::String& text)
{
    target.logError (prefix + ": " + text);
}

void ApiLogger::logEvent (const LogEvent& event)
{
    target.log (event.formatProperties());
}

//==============================================================================
namespace
{
std::string jsonText (const nlohmann::json& value)
{
    return value.dump (0, ' ', false, nlohmann::json::error_handler_t::replace);
}
} // namespace

LocalApiResponse::LocalApiResponse (mg_connection* conn, SvLogger& responseLogger)
    : connection (conn), logger (responseLogger)
{
}

LocalApiResponse::~LocalApiResponse() = default;

void LocalApiResponse::write (const void* data, size_t size)
{
    if (connection != nullptr && size > 0)
        mg_write (connection, data, size);
}

void LocalApiResponse::write (const juce::String& text)
{
    const auto utf8 = text.toStdString();
    write (utf8.data(), utf8.size());
}

void LocalApiResponse::writeHead (int code, const juce::StringArray& extraHeaders)
{
    status = code;
    const char* reason = mg_get_response_code_text (connection, code);
    juce::String head;
    head << "HTTP/1.1 " << code << " " << (reason != nullptr ? reason : "") << "\r\n"
         << "Server: Sonivault local api\r\n";

    for (auto header : extraHeaders)
        head << header.removeCharacters ("\r\n") << "\r\n";

    head << "\r\n";
    write (head);
}

void LocalApiResponse::setContentType (const juce::String& type)
{
    writeHead (200, {"Content-Type: " + type, "Connection: close"});
    contentType = type;
    headersSent = true;
}

void LocalApiResponse::sendJson (const nlohmann::json& value)
{
    const auto text = jsonText (value);
    setContentType ("application/json");
    write (text.data(), text.size());
}

void LocalApiResponse::beginJsonArray()
{
    if (jsonArrayOpen)
        return;

    if (!headersSent)
        setContentType ("application/json");

    write ("[");
    jsonArrayOpen = true;
}

void LocalApiResponse::addJsonArrayElement (const nlohmann::json& value)
{
    const auto text = jsonText (value);
    beginJsonArray();

    if (jsonArrayHasElement)
        write (",");

    jsonArrayHasElement = true;
    write (text.data(), text.size());
}

void LocalApiResponse::endJsonArray()
{
    if (!jsonArrayOpen)
        beginJsonArray();

    write ("]\r\n");
}

void LocalApiResponse::sendHtml (const juce::String& text)
{
    setContentType ("text/html");
    write (text + "\r\n");
}

void LocalApiResponse::sendData (const juce::MemoryBlock& bytes, const juce::String& type)
{
    setContentType (type);
    write (bytes.getData(), bytes.getSize());
}

void LocalApiResponse::sendImage (const juce::Image& image)
{
    if (!image.isValid())
    {
        sendError (500, {}, "EmptyImage");
        return;
    }

    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (image, png);
    sendData (png.getMemoryBlock(), "image/png");
}

void LocalApiResponse::sendFile (const juce::String& path, const juce::String& mimeType)
{
    // Only a regular file: a folder, a pipe or a device never reaches the server library.
    if (path.isEmpty() || !juce::File::isAbsolutePath (path) || !isRegularFile (juce::File (path)))
    {
        sendError (500, {}, "Attempt to send non-existant file");
        return;
    }

    status = 200;
    contentType = mimeType;

    if (connection != nullptr)
        mg_send_mime_file (connection, path.toRawUTF8(), mimeType.toRawUTF8());
}

void LocalApiResponse::sendFileWithBuiltinMimeType (const juce::String& path)
{
    sendFile (path, mg_get_builtin_mime_type (path.toRawUTF8()));
}

juce::String LocalApiResponse::audioMimeTypeForExtension (const juce::String& extension)
{
    static const std::pair<const char*, const char*> types[] = {
        {"wav", "audio/wav"}, {"rx2", "audio/rex2"}, {"ogg", "audio/ogg"}, {"mp3", "audio/mpeg"}};

    for (auto& [name, type] : types)
        if (extension.equalsIgnoreCase (name))
            return type;

    return {};
}

juce::String LocalApiResponse::audioMimeTypeFor (const juce::String& fileName)
{
    const auto name = fileName.fromLastOccurrenceOf ("\\", false, false);
    const auto dot = fileName.lastIndexOfChar ('.');
    const auto backslash = fileName.lastIndexOfChar ('\\');
    const auto extension = dot > backslash ? fileName.substring (dot + 1) : juce::String();
    juce::String type (mg_get_builtin_mime_type (name.toRawUTF8()));

    // The clients tell formats apart by these types. This CivetWeb names FLAC "audio/flac", a
    // type they were never sent: FLAC files stay "audio/other", as they always were.
    if (type.equalsIgnoreCase ("text/plain") || extension.equalsIgnoreCase ("flac"))
        type = audioMimeTypeForExtension (extension);

    return type.isEmpty() ? juce::String ("audio/other") : type;
}

void LocalApiResponse::sendAudioFile (const juce::String& path)
{
    sendFile (path, audioMimeTypeFor (path));
}

juce::MemoryBlock LocalApiResponse::decodeToWav (const juce::String& path)
{
    if (path.isEmpty() || !juce::File::isAbsolutePath (path))
        return {};

    juce::AudioFormatManager formats;
    registerUserAudioFormats (formats);
    auto reader = createRegularFileReader (formats, juce::File (path));

    if (reader == nullptr || reader->sampleRate <= 0 ||
        (double)reader->lengthInSamples > 900.0 * reader->sampleRate)
        return {};

    juce::MemoryBlock bytes;

    {
        auto* stream = new juce::MemoryOutputStream (bytes, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
            stream, reader->sampleRate, reader->numChannels, 16, {}, 0));

        if (writer == nullptr)
        {
            delete stream; // the writer takes the stream only when it was made
            return {};
        }

        if (!writer->writeFromAudioReader (*reader, 0, reader->lengthInSamples))
            return {};

        writer->flush();
    } // the writer's destructor completes the header

    return bytes;
}

void LocalApiResponse::sendPreviewAsWav (const juce::String& path)
{
    const auto wav = decodeToWav (path);

    if (wav.isEmpty())
        sendError (404, {}, "cannot decode file " + path + " to Wav");
    else
        sendData (wav, "audio/wav");
}

void LocalApiResponse::sendError (int code, const juce::StringArray& extraHeaders,
                                  const juce::String& message)
{
    logger.log ("Sending error response " + juce::String (code) + " with message: " + message);
    sendRaw (code, extraHeaders, message);
}

void LocalApiResponse::sendRaw (int code, const juce::StringArray& extraHeaders, const juce::String& message)
{
    writeHead (code, extraHeaders);

    if (message.isNotEmpty())
        write (message + "\r\n");

    if (code >= 500)
        logAnalyticsEvent (__FILE__, __LINE__, Criticality::warning, message);
}

void LocalApiResponse::print (const juce::String& text)
{
    write (text);
}
