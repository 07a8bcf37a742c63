# SPDX-License-Identifier: MIT
# Stand-ins for the outside MapInfo libraries: they record the calls of the TAB writers. Each
# variant is a module the tests load at run time by its path.
function(hexmoor_fake_library name source)
    add_library(${name} MODULE ${CMAKE_CURRENT_SOURCE_DIR}/giswriter/fake/${source})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
    target_compile_definitions(${name} PRIVATE ${ARGN})
    set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden)
endfunction()

hexmoor_fake_library(fake_mitab fake_mitab.cpp)
hexmoor_fake_library(fake_mitab_old fake_mitab.cpp FAKE_MITAB_VERSION=1006000)
hexmoor_fake_library(fake_mitab_incomplete fake_mitab.cpp FAKE_MITAB_NO_VERSION)
hexmoor_fake_library(fake_mitab_nocreate fake_mitab.cpp FAKE_MITAB_FAIL_CREATE)

if(TARGET giswriter_tab_test)
    add_dependencies(giswriter_tab_test fake_mitab fake_mitab_old fake_mitab_incomplete
        fake_mitab_nocreate hexmoor_mitab)
    target_compile_definitions(giswriter_tab_test PRIVATE
        FAKE_MITAB="$<TARGET_FILE:fake_mitab>"
        FAKE_MITAB_OLD="$<TARGET_FILE:fake_mitab_old>"
        FAKE_MITAB_INCOMPLETE="$<TARGET_FILE:fake_mitab_incomplete>"
        FAKE_MITAB_NOCREATE="$<TARGET_FILE:fake_mitab_nocreate>"
        MITAB_MODULE="$<TARGET_FILE:hexmoor_mitab>")
endif()
