#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace zel
{

class BlowFishExtended;

//==============================================================================
/**
    A source of key bytes for enciphering stored secrets.

    Callers fetch the key, build their cipher from it and call wipe() straight away, so the key
    lies in memory no longer than that.
*/
class KeyData
{
public:
    /** Destructor. Implementations wipe whatever key bytes they still hold. */
    virtual ~KeyData() = default;

    /** Returns the key bytes, and their number through keyLength when it is not null.

        The pointer stays valid until the next call of getKeyData() or wipe() or the object's
        destruction, whichever comes first. May return null with a length of 0 when no key can be
        made.
    */
    virtual const juce::uint8* getKeyData (int* keyLength = nullptr) = 0;

    /** Overwrites the key bytes held by this object with zeros and releases them. */
    virtual void wipe() = 0;
};

//==============================================================================
/**
    A key made of a part generated for this installation, kept in a key file, followed by a
    part built into the program.

    getKeyData() builds the key afresh on every call: when the key file's path is empty or no
    such file exists, 24 bytes are drawn from the system's random device and written to the key
    file; otherwise every byte of the key file is read. The key is those bytes followed by the 24
    built-in bytes (48 bytes for a fresh key file).

    Traps: with an empty path, an unwritable key file or a missing folder the random part is not
    kept, so every call makes a different key and nothing enciphered with one can be read back.
    The key file's folder is not created. An existing but unreadable key file contributes nothing,
    leaving only the built-in part. Only the first 72 bytes of a key take part in Blowfish.
*/
class LocalKeyData : public KeyData
{
public:
    /** The number of bytes the program builds in. */
    static constexpr int builtInPartSize = 24;

    /** The number of random bytes written to a fresh key file. */
    static constexpr int generatedPartSize = 24;

    /** @param keyFileToUse      the installation's key file, chosen by the caller
        @param builtInPartToUse  builtInPartSize bytes that the program holds; they are not copied
                                 and must outlive this object
    */
    LocalKeyData (const juce::File& keyFileToUse, const juce::uint8* builtInPartToUse);

    /** Wipes the key. */
    ~LocalKeyData() override;

    /** Builds the key as described for the class; may create the key file. Not thread-safe:
        one object serves one thread at a time.
    */
    const juce::uint8* getKeyData (int* keyLength = nullptr) override;

    /** Zeros the key bytes and empties them. */
    void wipe() override;

    /** The key file this key reads or creates. */
    const juce::File& getKeyFile() const noexcept { return keyFile; }

private:
    //==============================================================================
    std::vector<juce::uint8> keyBytes;
    juce::File keyFile;
    const juce::uint8* builtInPart;

    void generateKeyFile();
    void readKeyFile();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LocalKeyData)
};

//==============================================================================
/**
    A user name and password kept in a small enciphered file.

    The file holds the binary stream form of a value tree of type "credentials" with the text
    properties "username" and "password", enciphered with the key source's key by
    BlowFishExtended. The key is wiped after each load and save.

    Not thread-safe; the key source must not be shared with another thread while either runs.
*/
class StoredCredentials
{
public:
    /** @param nameToUse            a name for these credentials, kept only for the caller
        @param credentialsFileToUse the file that load() reads and save() replaces
        @param keySourceToUse       where the key comes from; must not be null
        @param takeOwnership        when true the key source is deleted with this object,
                                    otherwise it must outlive it
    */
    StoredCredentials (const juce::String& nameToUse, const juce::File& credentialsFileToUse,
                       KeyData* keySourceToUse, bool takeOwnership);

    /** Deletes the key source when it is owned. Nothing is saved. */
    ~StoredCredentials();

    //==============================================================================
    /** The name given at construction. */
    const juce::String& getName() const noexcept { return name; }

    /** The file that load() reads and save() replaces. */
    const juce::File& getCredentialsFile() const noexcept { return credentialsFile; }

    /** The user name last set or loaded. */
    const juce::String& getUserName() const noexcept { return userName; }

    /** Sets the user name; nothing is written until save(). */
    void setUserName (const juce::String& newUserName) { userName = newUserName; }

    /** The password last set or loaded. */
    const juce::String& getPassword() const noexcept { return password; }

    /** Sets the password; nothing is written until save(). */
    void setPassword (const juce::String& newPassword) { password = newPassword; }

    //==============================================================================
    /** The largest credentials file that load() reads. */
    static constexpr juce::int64 maxFileSize = 64 * 1024;

    /** Reads the credentials file when it exists as a file and deciphers it with the key
        source's key. On success the user name and password are taken from it (an absent
        property gives an empty text); when the file is missing, larger than maxFileSize or does
        not decipher into a credentials tree within limits (damaged, or written under another
        key) both keep their previous values.

        @returns ok when the file was read or is missing; otherwise a failure that says why
                 the file was refused
    */
    juce::Result load();

    /** Enciphers the current user name and password and replaces the file's content with them.
        A failed write is ignored: the next load() then finds the old content or nothing.
    */
    void save();

private:
    //==============================================================================
    juce::String name;
    juce::File credentialsFile;
    juce::String userName, password;
    juce::OptionalScopedPointer<KeyData> keySource;

    /** A cipher under the key source's key, which is wiped again at once; null without a key. */
    std::unique_ptr<BlowFishExtended> makeCipher();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StoredCredentials)
};

} // namespace zel
