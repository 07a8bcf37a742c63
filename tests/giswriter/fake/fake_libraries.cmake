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
hexmoor_fake_library(fake_mitab_noclose fake_mitab.cpp FAKE_MITAB_FAIL_CLOSE)

if(TARGET giswriter_tab_test)
    add_dependencies(giswriter_tab_test fake_mitab fake_mitab_old fake_mitab_incomplete
        fake_mitab_nocreate fake_mitab_noclose hexmoor_mitab)
    target_compile_definitions(giswriter_tab_test PRIVATE
        FAKE_MITAB="$<TARGET_FILE:fake_mitab>"
        FAKE_MITAB_OLD="$<TARGET_FILE:fake_mitab_old>"
        FAKE_MITAB_INCOMPLETE="$<TARGET_FILE:fake_mitab_incomplete>"
        FAKE_MITAB_NOCREATE="$<TARGET_FILE:fake_mitab_nocreate>"
        FAKE_MITAB_NOCLOSE="$<TARGET_FILE:fake_mitab_noclose>"
        MITAB_MODULE="$<TARGET_FILE:hexmoor_mitab>")
endif()

hexmoor_fake_library(fake_mfal fake_mfal.cpp)
hexmoor_fake_library(fake_mfal_refusing fake_mfal.cpp FAKE_MFAL_INIT_RESULT=0)
# EFAL is loaded by file name from a folder: libefal.so in a folder of its own.
hexmoor_fake_library(fake_efal fake_efal.cpp)
set_target_properties(fake_efal PROPERTIES OUTPUT_NAME efal
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/fake_efal)
hexmoor_fake_library(fake_efal_incomplete fake_efal.cpp FAKE_EFAL_NO_PREPARE)

if(TARGET giswriter_tab_mfal_efal_test)
    add_dependencies(giswriter_tab_mfal_efal_test fake_mfal fake_mfal_refusing fake_efal
        fake_efal_incomplete)
    target_compile_definitions(giswriter_tab_mfal_efal_test PRIVATE
        FAKE_MFAL="$<TARGET_FILE:fake_mfal>"
        FAKE_MFAL_REFUSING="$<TARGET_FILE:fake_mfal_refusing>"
        FAKE_EFAL_FOLDER="$<TARGET_FILE_DIR:fake_efal>"
        FAKE_EFAL="$<TARGET_FILE:fake_efal>"
        FAKE_EFAL_INCOMPLETE="$<TARGET_FILE:fake_efal_incomplete>")
endif()
