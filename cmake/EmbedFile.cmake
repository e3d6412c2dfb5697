# phrasello_embed_file(TARGET FILE ARRAY SIZE) compiles FILE into TARGET as
#     extern const unsigned char ARRAY[];   // the file's bytes, unchanged
#     extern const std::size_t SIZE;        // their count, no terminating NUL
# The source is regenerated whenever FILE (or this script) changes. CMake alone does
# the work: this same file runs as a script (cmake -P) at build time.

if(CMAKE_SCRIPT_MODE_FILE)
    file(READ "${INPUT}" hex HEX)
    string(LENGTH "${hex}" digits)
    math(EXPR size "${digits} / 2")
    if(size EQUAL 0)
        # An array cannot be empty; the size still says there is nothing.
        set(bytes "0x00")
    else()
        # Sixteen bytes a line; CMake regular expressions have no {n} quantifier.
        string(REPEAT "[0-9a-f]" 32 line)
        string(REGEX REPLACE "(${line})" "\\1\n" hex "${hex}")
        string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    endif()
    file(WRITE "${OUTPUT}.tmp"
        "// Made from ${INPUT} at build time; do not edit.\n"
        "#include <cstddef>\n\n"
        "extern const unsigned char ${ARRAY}[] = {\n${bytes}\n};\n"
        "extern const std::size_t ${SIZE} = ${size};\n")
    file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
    return()
endif()

function(phrasello_embed_file target input array size)
    get_filename_component(input "${input}" ABSOLUTE)
    set(output "${CMAKE_CURRENT_BINARY_DIR}/embedded/${array}.cpp")
    add_custom_command(
        OUTPUT "${output}"
        COMMAND "${CMAKE_COMMAND}" -DINPUT=${input} -DOUTPUT=${output} -DARRAY=${array}
                -DSIZE=${size} -P "${CMAKE_CURRENT_FUNCTION_LIST_FILE}"
        DEPENDS "${input}" "${CMAKE_CURRENT_FUNCTION_LIST_FILE}"
        COMMENT "Embedding ${input}"
        VERBATIM)
    target_sources(${target} PRIVATE "${output}")
endfunction()
