#include "zel_stored_credentials.h"
#include "zel_unit_tests.h"

namespace zel
{

/** The credentials file's own test, run by the application's test mode: a user name and
    password saved under a key made from a temporary key file and a test built-in part load back
    into cleared fields.
*/
class StoredCredentialsUnitTest : public juce::UnitTest
{
public:
    StoredCredentialsUnitTest() : juce::UnitTest ("StoredCredentialsUnitTest", "sonivault") {}

    void runTest() override
    {
        beginTest ("save and load");

        const juce::TemporaryFile keyFile (".key");
        const juce::TemporaryFile credentialsFile (".credentials");

        // Stands in for the bytes a real program builds in; must outlive the key sources.
        static const juce::uint8 builtInPart[LocalKeyData::builtInPartSize] = {
            0x53, 0x76, 0x54, 0x65, 0x73, 0x74, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06,
            0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0x10, 0x11, 0x12};

        const juce::String password ("s4mple pa55word!");

        {
            StoredCredentials saved ("test", credentialsFile.getFile(),
                                     new LocalKeyData (keyFile.getFile(), builtInPart), true);
            saved.setUserName ("user");
            saved.setPassword (password);
            saved.save();
        }

        expect (keyFile.getFile().existsAsFile(), "no key file was written");
        expect (credentialsFile.getFile().getSize() > 0, "no credentials were written");

        // A second object, as a later start of the program would make, reads the same files.
        StoredCredentials loaded ("test", credentialsFile.getFile(),
                                  new LocalKeyData (keyFile.getFile(), builtInPart), true);
        loaded.setUserName ({});
        loaded.setPassword ({});
        loaded.load();

        expectEquals (loaded.getUserName(), juce::String ("user"));
        expectEquals (loaded.getPassword(), password);
    }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StoredCredentialsUnitTest)
};

/** The test's single instance, made (and so registered with JUCE) on the first call. */
juce::UnitTest& getStoredCredentialsUnitTest()
{
    static StoredCredentialsUnitTest instance;
    return instance;
}

} // namespace zel
