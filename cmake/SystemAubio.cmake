# aubio's onset detector, as the target aubio::onsets. The shared library of the system package
# loads the whole of FFmpeg (some 130 libraries) for its file readers, which nothing here uses:
# every program, test and plug-in that links it paid about 40 ms at each start resolving their
# symbols, and a plug-in brought them all into its host. The package's static archive gives
# only the objects the onset detector needs, which need FFTW alone. Without the archive the
# shared library is used.
include_guard(GLOBAL)

find_package(PkgConfig REQUIRED)
pkg_check_modules(SYSTEM_AUBIO REQUIRED aubio)
pkg_check_modules(SYSTEM_AUBIO_FFTW REQUIRED IMPORTED_TARGET GLOBAL fftw3f)

find_library(SYSTEM_AUBIO_ARCHIVE NAMES libaubio.a HINTS ${SYSTEM_AUBIO_LIBRARY_DIRS})

add_library(aubio::onsets INTERFACE IMPORTED GLOBAL)
target_include_directories(aubio::onsets INTERFACE ${SYSTEM_AUBIO_INCLUDE_DIRS})

if(SYSTEM_AUBIO_ARCHIVE)
    target_link_libraries(aubio::onsets INTERFACE "${SYSTEM_AUBIO_ARCHIVE}" PkgConfig::SYSTEM_AUBIO_FFTW m)
else()
    target_link_directories(aubio::onsets INTERFACE ${SYSTEM_AUBIO_LIBRARY_DIRS})
    target_link_libraries(aubio::onsets INTERFACE ${SYSTEM_AUBIO_LIBRARIES})
endif()
