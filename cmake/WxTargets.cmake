# Two imported targets from wx-config: wx::base (wxBase only) and wx::gui (core, xrc,
# html, xml and base). wx-config's wxUSE_GUI=0 is left out of wx::base so that a GUI
# target may link a base-only library; such a library adds it privately with
# phrasello_no_gui(), so it can neither compile nor link a window.
find_program(WX_CONFIG wx-config REQUIRED)

function(_phrasello_wx_target name libs)
    execute_process(COMMAND ${WX_CONFIG} --cxxflags ${libs}
                    OUTPUT_VARIABLE cxxflags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND ${WX_CONFIG} --libs ${libs}
                    OUTPUT_VARIABLE ldflags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(cxxflags UNIX_COMMAND "${cxxflags}")
    separate_arguments(ldflags UNIX_COMMAND "${ldflags}")
    set(includes "")
    set(defines "")
    set(options "")
    foreach(flag IN LISTS cxxflags)
        if(flag MATCHES "^-I(.+)")
            list(APPEND includes "${CMAKE_MATCH_1}")
        elseif(flag STREQUAL "-DwxUSE_GUI=0")
        elseif(flag MATCHES "^-D(.+)")
            list(APPEND defines "${CMAKE_MATCH_1}")
        else()
            list(APPEND options "${flag}")
        endif()
    endforeach()
    add_library(${name} INTERFACE IMPORTED GLOBAL)
    # SYSTEM: the toolkit's own headers must not trip our warnings-as-errors.
    set_target_properties(${name} PROPERTIES
        INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${includes}"
        INTERFACE_INCLUDE_DIRECTORIES "${includes}"
        INTERFACE_COMPILE_DEFINITIONS "${defines}"
        INTERFACE_COMPILE_OPTIONS "${options}"
        INTERFACE_LINK_LIBRARIES "${ldflags}")
endfunction()

_phrasello_wx_target(wx::base "base")
_phrasello_wx_target(wx::gui "core,xrc,html,xml,base")

function(phrasello_no_gui target)
    target_link_libraries(${target} PUBLIC wx::base)
    target_compile_definitions(${target} PRIVATE wxUSE_GUI=0)
endfunction()
