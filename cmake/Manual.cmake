# The operator's manual "zelmosms.pdf" in the program directory (where start-up looks for it, so
# that the Help buttons appear) and the man page zelmo-console(1), both from the AsciiDoc sources
# under docs/manual/, made with asciidoctor-pdf and asciidoctor (Debian: ruby-asciidoctor-pdf).
# Without the tool the build goes on without them and says so; a package build
# (-DZELMO_REQUIRE_MANUAL=ON, see cmake/Package.cmake) stops instead.
#
# The manual's pictures are the PNG files of docs/, overlaid by the screenshots that the scenarios
# take (tests/scenarios/*.scn with a "screenshot" line), which the build runs again whenever the
# scenario runner or a scenario changes, so that the pictures follow the code. Every picture that
# no chapter shows lands in the appendix "Further screenshots", so a page's screenshot appears in
# the manual as soon as it lands in docs/.
option(ZELMO_REQUIRE_MANUAL "Fail when the manual cannot be built (package builds)" OFF)

find_program(ZELMO_ASCIIDOCTOR_PDF asciidoctor-pdf)
find_program(ZELMO_ASCIIDOCTOR asciidoctor)
if(NOT ZELMO_ASCIIDOCTOR_PDF OR NOT ZELMO_ASCIIDOCTOR)
    if(ZELMO_REQUIRE_MANUAL)
        message(FATAL_ERROR "manual: asciidoctor-pdf is required for the package "
                            "(apt-get install ruby-asciidoctor-pdf)")
    endif()
    message(STATUS "manual: asciidoctor-pdf not found; zelmosms.pdf and the man page are not "
                   "built, and the console shows no Help button (install ruby-asciidoctor-pdf)")
    return()
endif()

set(ZELMO_MANUAL_DIR ${CMAKE_BINARY_DIR}/manual)
set(ZELMO_MANUAL_PDF ${ZELMO_PROGRAM_DIR}/zelmosms.pdf)
set(ZELMO_MAN_PAGE ${ZELMO_MANUAL_DIR}/zelmo-console.1)
set(manual_src ${CMAKE_SOURCE_DIR}/docs/manual)

file(GLOB manual_sources CONFIGURE_DEPENDS ${manual_src}/*.adoc ${manual_src}/*.yml)
list(FILTER manual_sources EXCLUDE REGEX "zelmo-console\\.1\\.adoc$")
file(GLOB manual_doc_images CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.png)
# The list of those pictures, rewritten only when it changes: a picture taken away from docs/
# makes the manual again as well as one added or changed.
file(CONFIGURE OUTPUT ${ZELMO_MANUAL_DIR}/doc-images.txt CONTENT "${manual_doc_images}\n")

# The scenarios that take screenshots, run by the scenario runner of this build. The sanitizer
# build leaves them out (its runner is slow and its pictures are the same).
set(shot_scenarios)
if(ZELMO_TESTS AND NOT ZELMO_SANITIZE AND NOT ZELMO_FUZZ)
    file(GLOB scenario_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/scenarios/*.scn)
    foreach(scn ${scenario_files})
        file(STRINGS ${scn} shot_lines REGEX "^[ \t]*screenshot[ \t]")
        if(shot_lines)
            list(APPEND shot_scenarios ${scn})
        endif()
    endforeach()
endif()
set(runner_args)
set(runner_deps)
if(shot_scenarios)
    # One argument for the list: a ";" would split it into several.
    string(REPLACE ";" "|" scenario_arg "${shot_scenarios}")
    set(runner_args -DRUNNER=$<TARGET_FILE:zelmo-scenario> "-DSCENARIOS=${scenario_arg}")
    set(runner_deps zelmo-scenario ${shot_scenarios})
endif()

add_custom_command(
    OUTPUT ${ZELMO_MANUAL_DIR}/images.stamp
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DOUT=${ZELMO_MANUAL_DIR}
            ${runner_args} -P ${CMAKE_SOURCE_DIR}/cmake/ManualImages.cmake
    DEPENDS ${CMAKE_SOURCE_DIR}/cmake/ManualImages.cmake ${ZELMO_MANUAL_DIR}/doc-images.txt
            ${manual_doc_images} ${manual_sources}
            ${runner_deps}
    COMMENT "manual: collecting the screenshots"
    VERBATIM)

add_custom_command(
    OUTPUT ${ZELMO_MANUAL_PDF}
    COMMAND ${ZELMO_ASCIIDOCTOR_PDF} --failure-level=WARN
            -a imagesdir=${ZELMO_MANUAL_DIR}/images
            -a gallery=${ZELMO_MANUAL_DIR}/gallery.adoc
            -a revnumber=${PROJECT_VERSION}
            -a pdf-themesdir=${manual_src} -a pdf-theme=zelmo
            -o ${ZELMO_MANUAL_PDF} ${manual_src}/zelmosms.adoc
    DEPENDS ${manual_sources} ${ZELMO_MANUAL_DIR}/images.stamp
    COMMENT "manual: writing ${ZELMO_MANUAL_PDF}"
    VERBATIM)

add_custom_command(
    OUTPUT ${ZELMO_MAN_PAGE}
    COMMAND ${ZELMO_ASCIIDOCTOR} --failure-level=WARN -b manpage
            -a revnumber=${PROJECT_VERSION} -o ${ZELMO_MAN_PAGE}
            ${manual_src}/zelmo-console.1.adoc
    DEPENDS ${manual_src}/zelmo-console.1.adoc
    COMMENT "manual: writing the man page zelmo-console(1)"
    VERBATIM)

add_custom_target(manual ALL DEPENDS ${ZELMO_MANUAL_PDF} ${ZELMO_MAN_PAGE})
