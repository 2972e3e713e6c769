# cmake -DINPUTS="<first>;<second>…" -DOUTPUT=<file> -P join_files.cmake
# Writes OUTPUT as the texts of INPUTS one after the other, each ending in a line break.
file(WRITE "${OUTPUT}" "")

foreach(input IN LISTS INPUTS)
    file(READ "${input}" text)

    if(NOT text MATCHES "\n$")
        string(APPEND text "\n")
    endif()

    file(APPEND "${OUTPUT}" "${text}")
endforeach()
