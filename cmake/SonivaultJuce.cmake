# The JUCE modules are compiled once. Most of them compile to the same code in the application
# and in the DAW plug-in, whose JucePlugin_* settings change only the plug-in and processor
# modules on this platform: those go into sv_juce_common, which both link. The rest (the
# processor modules with the application's plug-in hosting, and juce_dsp) go into sv_juce, which
# every program, test and benchmark links; the plug-ins compile their own processor modules,
# once between them (sv_share_plugin_processor_modules).
# Linking a module target PRIVATE keeps its .cpp files in the linking library only; the compile
# definitions and include folders are re-exported so that consumers see the same
# JUCE_MODULE_AVAILABLE_* switches.

pkg_check_modules(SV_JUCE_SYSTEM REQUIRED IMPORTED_TARGET
    flac vorbis vorbisfile vorbisenc ogg libpng libjpeg zlib libcurl freetype2 fontconfig alsa)

# The embedded web browser (the start-up news page) runs WebKitGTK in a child process of the
# program. JUCE loads GTK and WebKit at run time; only their headers are needed to build, so
# nothing links them and a machine without them simply shows no web page.
pkg_check_modules(SV_JUCE_WEBKIT REQUIRED webkit2gtk-4.0 gtk+-3.0)

# The modules whose code does not depend on the JucePlugin_* settings on Linux. The plug-in's
# settings only name the application in accessibility titles on Windows and macOS, the Jack
# client (the plug-in opens no audio device) and ARA (off everywhere).
set(SV_JUCE_COMMON_MODULES
    juce_core juce_events juce_data_structures juce_cryptography juce_graphics juce_gui_basics
    juce_gui_extra juce_audio_basics juce_audio_devices juce_audio_formats)

# Links the JUCE modules the application and the DAW plug-in are built from into a target, with
# the system libraries the modules need (PUBLIC). The common modules bring only their settings
# and include folders (their sources are compiled in sv_juce_common); the processor modules
# compile in the target itself. Further modules the target needs besides these follow the
# target's name. JUCE's recommended flags are left out: they only repeat the build type's
# optimisation, and coming last on the command line they would overrule a target that compiles
# with less (the test programs).
function(sv_link_juce_modules target)
    list(TRANSFORM SV_JUCE_COMMON_MODULES PREPEND "juce::" OUTPUT_VARIABLE common_targets)
    target_link_libraries(${target}
        PRIVATE
            ${common_targets}
            juce::juce_audio_processors
            juce::juce_audio_utils
            ${ARGN}
        PUBLIC
            PkgConfig::SV_JUCE_SYSTEM
            pthread dl rt)
endfunction()

# The settings both builds share; they shape the common modules' headers, so the application's
# code, the plug-in's and sv_juce_common must all see the same.
set(SV_JUCE_COMMON_SETTINGS
    JUCE_WEB_BROWSER=1
    JUCE_USE_CURL=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_USE_XRANDR=1
    JUCE_USE_MP3AUDIOFORMAT=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

# JUCE 7.0.5's web browser on Linux reads its child process's reports on a thread that waits
# with poll (..., 0) in a loop: while a web browser component exists (the news window), that
# thread spins on a whole core, most of it in the kernel. juce_gui_extra is compiled from a copy
# of its main file in the build folder, beside a copy of that one file whose wait blocks until a
# report or the quit signal arrives (both are among the descriptors it waits on); every other
# file of the module is still read from JUCE's folder.
set(SV_JUCE_WEB_BROWSER_FILE "native/juce_linux_X11_WebBrowserComponent.cpp")

include(SonivaultWriteIfChanged)

# Replaces the one place of a text in the copy; a copy without it is a JUCE these changes were
# not made for, and the build stops rather than keep a browser that can hang the program.
function(sv_replace_once variable from to)
    string(FIND "${${variable}}" "${from}" first)
    string(FIND "${${variable}}" "${from}" last REVERSE)

    if(first LESS 0 OR NOT first EQUAL last)
        message(FATAL_ERROR "${sv_replacing_in}: expected once in JUCE's source:\n${from}")
    endif()

    string(REPLACE "${from}" "${to}" result "${${variable}}")
    set(${variable} "${result}" PARENT_SCOPE)
endfunction()
set(sv_replacing_in "${SV_JUCE_WEB_BROWSER_FILE}")
set(SV_JUCE_WEB_BROWSER_SPIN "result = poll (&pfds.front(), static_cast<nfds_t> (pfds.size()), 0);")
file(READ "${JUCE_MODULES_DIR}/juce_gui_extra/${SV_JUCE_WEB_BROWSER_FILE}" sv_web_browser_text)

set(sv_gui_extra_dir "${CMAKE_BINARY_DIR}/juce-gui-extra")
sv_replace_once(sv_web_browser_text "${SV_JUCE_WEB_BROWSER_SPIN}"
                "result = poll (&pfds.front(), static_cast<nfds_t> (pfds.size()), -1);")

# Deleting the web browser (closing the news window at logout or quit) waits on the message
# thread for the reading thread, and that thread waited, for each report of the page, until
# the message thread had taken it: a report arriving as the window closed held both for ever.
# The reading thread now only posts its reports; one that arrives after the browser has gone
# finds it gone and is dropped.
sv_replace_once(sv_web_browser_text [=[
        threadBlocker.reset();

        (new HandleOnMessageThread (this, cmd, params))->post();

        // wait until the command has executed on the message thread
        // this ensures that Pimpl can never be deleted while the
        // message has not been executed yet
        threadBlocker.wait (-1);
]=] [=[
        (new HandleOnMessageThread (alive, cmd, params))->post();
]=])
sv_replace_once(sv_web_browser_text [=[
        HandleOnMessageThread (Pimpl* pimpl, const String& cmdToUse, const var& params)
            : owner (pimpl), cmdToSend (cmdToUse), paramsToSend (params)
        {}

        void messageCallback() override
        {
            owner->handleCommandOnMessageThread (cmdToSend, paramsToSend);
        }

        Pimpl* owner = nullptr;
]=] [=[
        HandleOnMessageThread (std::shared_ptr<Pimpl*> pimpl, const String& cmdToUse, const var& params)
            : owner (std::move (pimpl)), cmdToSend (cmdToUse), paramsToSend (params)
        {}

        void messageCallback() override
        {
            if (auto* pimpl = *owner)
                pimpl->handleCommandOnMessageThread (cmdToSend, paramsToSend);
        }

        std::shared_ptr<Pimpl*> owner;
]=])
sv_replace_once(sv_web_browser_text [=[
    WaitableEvent threadBlocker;
]=] [=[
    WaitableEvent threadBlocker;
    std::shared_ptr<Pimpl*> alive = std::make_shared<Pimpl*> (this); // cleared on the message thread
]=])
sv_replace_once(sv_web_browser_text [=[
    void quit()
    {
        if (! webKitIsAvailable)
            return;
]=] [=[
    void quit()
    {
        *alive = nullptr;

        if (! webKitIsAvailable)
            return;
]=])
# A child process that has ended (crashed, killed) closes its end of the pipe: the reader then
# read nothing for ever without returning, and the deletion waited for it. The end of the pipe
# is now the receiver's error; the browser stops watching the pipe (the child, whose parent
# has gone, ends).
sv_replace_once(sv_web_browser_text [=[
            if (actual < 0)
            {
                if (errno == EINTR)
                    continue;

                break;
            }
]=] [=[
            if (actual == 0 && pos < len)
            {
                if (responder != nullptr)
                    responder->receiverHadError();

                return;
            }

            if (actual < 0)
            {
                if (errno == EINTR)
                    continue;

                break;
            }
]=])
sv_replace_once(sv_web_browser_text [=[
    void receiverHadError() override {}
]=] [=[
    void receiverHadError() override { pfds.back().fd = -1; }
]=])
# A child ended by the SIGTERM sent when it does not quit in time never counted as ended, and
# the deletion sent it signals for ever.
sv_replace_once(sv_web_browser_text [=[
                    if (WIFEXITED (status))
                        break;
]=] [=[
                    if (WIFEXITED (status) || WIFSIGNALED (status))
                        break;
]=])
# A child that ended by a signal was reaped by the first wait but never counted as ended: the
# loop waited on for 1.5 s and then sent SIGTERM to its number, which by then may be another
# process's (numbers come round within seconds on a busy machine). The child is now signalled only
# while it has not been reaped, and a failed fork leaves no child at all, where its -1 would have
# had every child waited for and every process signalled.
sv_replace_once(sv_web_browser_text [=[
            for (int i = 0; i < 15 && (! WIFEXITED(status) || result != childProcess); ++i)
]=] [=[
            for (int i = 0; i < 15 && result == 0; ++i)
]=])
sv_replace_once(sv_web_browser_text [=[
            status = 0;
            if (! WIFEXITED(status) || result != childProcess)
]=] [=[
            status = 0;
            if (result == 0)
]=])
sv_replace_once(sv_web_browser_text [=[
        childProcess = pid;
]=] [=[
        childProcess = pid > 0 ? pid : 0;
]=])
sv_write_if_changed("${sv_gui_extra_dir}/${SV_JUCE_WEB_BROWSER_FILE}" "${sv_web_browser_text}")

configure_file("${JUCE_MODULES_DIR}/juce_gui_extra/juce_gui_extra.cpp" "${sv_gui_extra_dir}/juce_gui_extra.cpp" COPYONLY)
set(SV_JUCE_GUI_EXTRA_SOURCE "${sv_gui_extra_dir}/juce_gui_extra.cpp")
# The module's other files, included as "name" from its main file, are found in its own folder.
set_source_files_properties("${SV_JUCE_GUI_EXTRA_SOURCE}" PROPERTIES
    COMPILE_OPTIONS "-iquote;${JUCE_MODULES_DIR}/juce_gui_extra")

# JUCE's message queue wakes the message thread by writing a byte to a socket pair, with write():
# while the queue is deleted (the last plug-in instance going, a program ending) it closes the
# reading end first, and a thread posting a message in between raised SIGPIPE, which ends the
# whole process, the music host included. The byte now goes with send (..., MSG_NOSIGNAL), so
# such a post only fails. juce_events is compiled from a copy of its main file beside the changed
# file, as juce_gui_extra is.
set(sv_replacing_in "native/juce_linux_Messaging.cpp")
file(READ "${JUCE_MODULES_DIR}/juce_events/${sv_replacing_in}" sv_messaging_text)
sv_replace_once(sv_messaging_text "auto numBytes = write (getWriteHandle(), &x, 1);"
                "auto numBytes = ::send (getWriteHandle(), &x, 1, MSG_NOSIGNAL);")
set(sv_events_dir "${CMAKE_BINARY_DIR}/juce-events")
sv_write_if_changed("${sv_events_dir}/${sv_replacing_in}" "${sv_messaging_text}")
configure_file("${JUCE_MODULES_DIR}/juce_events/juce_events.cpp" "${sv_events_dir}/juce_events.cpp" COPYONLY)
set(SV_JUCE_EVENTS_SOURCE "${sv_events_dir}/juce_events.cpp")
set_source_files_properties("${SV_JUCE_EVENTS_SOURCE}" PROPERTIES
    COMPILE_OPTIONS "-iquote;${JUCE_MODULES_DIR}/juce_events")

include(SonivaultJuceAudioFormats)

add_library(sv_juce_common STATIC)
foreach(module IN LISTS SV_JUCE_COMMON_MODULES)
    get_target_property(module_sources ${module} INTERFACE_SOURCES)

    if(module STREQUAL "juce_gui_extra" AND SV_JUCE_GUI_EXTRA_SOURCE)
        sv_swap_juce_main_file(module_sources juce_gui_extra.cpp "${SV_JUCE_GUI_EXTRA_SOURCE}")
    endif()

    if(module STREQUAL "juce_events")
        sv_swap_juce_main_file(module_sources juce_events.cpp "${SV_JUCE_EVENTS_SOURCE}")
    endif()

    if(module STREQUAL "juce_audio_formats")
        sv_use_juce_audio_formats_copy(module_sources)
    endif()

    target_sources(sv_juce_common PRIVATE ${module_sources})
    target_link_libraries(sv_juce_common PRIVATE juce::${module})
    # From here on a target linking the module gets its settings but not its sources.
    set_property(TARGET ${module} PROPERTY INTERFACE_SOURCES "")
endforeach()
target_link_libraries(sv_juce_common PUBLIC PkgConfig::SV_JUCE_SYSTEM pthread dl rt)
target_compile_definitions(sv_juce_common PUBLIC ${SV_JUCE_COMMON_SETTINGS})
target_include_directories(sv_juce_common SYSTEM PRIVATE ${SV_JUCE_WEBKIT_INCLUDE_DIRS})
# Hidden like the plug-in's own code, so that the plug-in exports nothing of JUCE to its host.
set_target_properties(sv_juce_common PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)

add_library(sv_juce STATIC)
sv_link_juce_modules(sv_juce juce::juce_dsp)
target_link_libraries(sv_juce PUBLIC sv_juce_common)

target_compile_definitions(sv_juce
    PUBLIC
        JUCE_PLUGINHOST_VST3=1
        JUCE_STANDALONE_APPLICATION=1)

set_target_properties(sv_juce PROPERTIES POSITION_INDEPENDENT_CODE ON)

target_compile_definitions(sv_juce INTERFACE $<TARGET_PROPERTY:sv_juce,COMPILE_DEFINITIONS>)
target_include_directories(sv_juce SYSTEM INTERFACE $<TARGET_PROPERTY:sv_juce,INCLUDE_DIRECTORIES>)

# The JUCE modules that code without a user interface may include: no windows, components or
# plug-in editors (juce_graphics stays, for value types such as juce::Colour in data models).
set(SV_JUCE_HEADLESS_MODULES
    juce_core juce_events juce_data_structures juce_cryptography juce_graphics
    juce_audio_basics juce_audio_formats juce_audio_devices juce_dsp)

# Headless libraries link sv_juce through sv_juce_headless, whose include folder holds links to
# those modules alone: including a header of any other module from such a library fails to
# compile. The settings are sv_juce's, so the code compiles exactly as it does elsewhere.
set(SV_JUCE_HEADLESS_INCLUDE_DIR "${CMAKE_BINARY_DIR}/juce-headless-modules")
file(REMOVE_RECURSE "${SV_JUCE_HEADLESS_INCLUDE_DIR}")
file(MAKE_DIRECTORY "${SV_JUCE_HEADLESS_INCLUDE_DIR}")

foreach(module IN LISTS SV_JUCE_HEADLESS_MODULES)
    file(CREATE_LINK "${JUCE_MODULES_DIR}/${module}" "${SV_JUCE_HEADLESS_INCLUDE_DIR}/${module}" SYMBOLIC)
endforeach()

add_library(sv_juce_headless INTERFACE)
target_link_libraries(sv_juce_headless INTERFACE $<LINK_ONLY:sv_juce>)
target_compile_definitions(sv_juce_headless INTERFACE $<TARGET_PROPERTY:sv_juce,COMPILE_DEFINITIONS>)
target_include_directories(sv_juce_headless SYSTEM INTERFACE "${SV_JUCE_HEADLESS_INCLUDE_DIR}")
