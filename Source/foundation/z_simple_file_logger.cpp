/*
 * Appends timestamped lines to a file that is reopened for each write, after cutting an oversized
 * file once at construction. The cut is built in a temporary file, so a failed copy leaves the log
 * as it was.
 */
#include "z_simple_file_logger.h"

SimpleFileLogger::SimpleFileLogger (const juce::File& logFile) : file (logFile)
{
    trimLogFile();

    if (file.getFullPathName().isEmpty() || !file.exists())
        file.getParentDirectory().createDirectory();
}

void SimpleFileLogger::trimLogFile()
{
    const auto size = file.getSize();

    if (size <= maxSizeBytes)
        return;

    juce::TemporaryFile temp (file);

    // Copies the tail from the first line end inside it, so the kept part starts at a line boundary.
    auto copyTail = [&]
    {
        juce::FileOutputStream out (temp.getFile(), 16384);
        juce::FileInputStream in (file);

        if (!out.openedOk() || !in.openedOk())
            return false;

        // A file of 600000 bytes is read from position 75712, which may lie inside a line; the
        // loop then skips to the next line end.
        in.setPosition (size - maxSizeBytes);

        for (;;)
        {
            char c = 0;

            if (in.read (&c, 1) != 1)
                return false;

            if (c == '\n' || c == '\r')
            {
                out.writeByte (c);
                break;
            }
        }

        out.writeFromInputStream (in, -1);
        out.flush();
        return out.getStatus().wasOk();
    };

    // The lambda has closed both streams by now; on Windows an open handle can keep the file from
    // being replaced.
    if (copyTail())
        temp.overwriteTargetFileWithTemporary();
}

void SimpleFileLogger::write (const juce::String& text)
{
    const juce::ScopedLock sl (lock);

    juce::FileOutputStream out (file, 256);

    if (out.openedOk())
        out << juce::Time::getCurrentTime().toISO8601 (true) << " " << text << "\r\n";
}
