# libnode 18, the instruments' script runtime. scripts/setup-debian.sh unpacks Debian's libnode108
# and libnode-dev into .cache/libnode (they cannot be installed beside the newer nodejs); the
# headers are taken from there and the library is linked with an rpath to that folder.
set(SONIVAULT_LIBNODE_ROOT "${CMAKE_SOURCE_DIR}/.cache/libnode/usr" CACHE PATH
    "Where libnode 18's include/node and lib/<multiarch>/libnode.so.108 are")

find_path(SONIVAULT_NODE_INCLUDE_DIR node_version.h
    PATHS "${SONIVAULT_LIBNODE_ROOT}/include/node" NO_DEFAULT_PATH REQUIRED)
find_file(SONIVAULT_LIBNODE libnode.so.108
    PATHS "${SONIVAULT_LIBNODE_ROOT}/lib/${CMAKE_LIBRARY_ARCHITECTURE}" "${SONIVAULT_LIBNODE_ROOT}/lib"
    NO_DEFAULT_PATH REQUIRED)

file(STRINGS "${SONIVAULT_NODE_INCLUDE_DIR}/node_version.h" node_major REGEX "^#define NODE_MAJOR_VERSION ")
string(REGEX REPLACE "^#define NODE_MAJOR_VERSION ([0-9]+).*" "\\1" node_major "${node_major}")
if(NOT node_major STREQUAL "18")
    message(FATAL_ERROR "libnode 18 expected in ${SONIVAULT_NODE_INCLUDE_DIR}, found version ${node_major}")
endif()

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(OE_LIBUV REQUIRED IMPORTED_TARGET libuv)

get_filename_component(libnode_dir "${SONIVAULT_LIBNODE}" DIRECTORY)
add_library(oe_libnode SHARED IMPORTED GLOBAL)
set_target_properties(oe_libnode PROPERTIES
    IMPORTED_LOCATION "${SONIVAULT_LIBNODE}"
    INTERFACE_INCLUDE_DIRECTORIES "${SONIVAULT_NODE_INCLUDE_DIR}"
    INTERFACE_LINK_OPTIONS "LINKER:-rpath,${libnode_dir}")
target_link_libraries(oe_libnode INTERFACE PkgConfig::OE_LIBUV)
