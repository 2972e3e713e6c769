# cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DNAMESPACE=<ns> -DNAME=<symbol> -P SvEmbedFile.cmake
# Writes a C++ file that defines the bytes of INPUT as `const unsigned char NAMESPACE::NAME[]` and
# their number as `const std::size_t NAMESPACE::NAMESize`.
foreach(required INPUT OUTPUT NAMESPACE NAME)
    if(NOT DEFINED ${required})
        message(FATAL_ERROR "SvEmbedFile.cmake needs -D${required}=...")
    endif()
endforeach()

file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hexLength)

if(hexLength EQUAL 0)
    message(FATAL_ERROR "${INPUT} is empty")
endif()

string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){20})" "\\1\n    " bytes "${bytes}")
get_filename_component(inputName "${INPUT}" NAME)

file(WRITE "${OUTPUT}.tmp"
"// Generated at build time from ${inputName}; do not edit.\n"
"#include <cstddef>\n\n"
"namespace ${NAMESPACE}\n{\n"
"extern const unsigned char ${NAME}[];\n"
"extern const std::size_t ${NAME}Size;\n\n"
"const unsigned char ${NAME}[] = {\n    ${bytes}\n};\n\n"
"const std::size_t ${NAME}Size = sizeof (${NAME});\n"
"} // namespace ${NAMESPACE}\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
