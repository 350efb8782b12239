# Script (cmake -P) run by cmake/Manual.cmake: gathers the manual's pictures into OUT/images and
# writes OUT/gallery.adoc, the appendix of the pictures that no chapter shows.
#   SOURCE_DIR  the source tree (docs/*.png, docs/manual/*.adoc)
#   OUT         the manual's build folder
#   RUNNER      the scenario runner (optional) and SCENARIOS the scenario files that take
#               screenshots, separated by "|": run into OUT/shots; their pictures replace those of docs/ of the
#               same name. A scenario that fails is reported and its pictures are left out.
file(REMOVE_RECURSE ${OUT}/images ${OUT}/shots)
file(MAKE_DIRECTORY ${OUT}/images ${OUT}/shots)

file(GLOB doc_images ${SOURCE_DIR}/docs/*.png)
file(COPY ${doc_images} DESTINATION ${OUT}/images)

if(RUNNER AND SCENARIOS)
    string(REPLACE "|" ";" SCENARIOS "${SCENARIOS}")
    foreach(scn ${SCENARIOS})
        get_filename_component(stem ${scn} NAME_WE)
        file(MAKE_DIRECTORY ${OUT}/shots/${stem})
        execute_process(
            COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ZELMOSMS_SERVICE_MANAGER=local
                    ${RUNNER} --out ${OUT}/shots/${stem} ${scn}
            RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out TIMEOUT 120)
        if(rc EQUAL 0)
            file(GLOB shots ${OUT}/shots/${stem}/*.png)
            if(shots)
                file(COPY ${shots} DESTINATION ${OUT}/images)
            endif()
        else()
            message(STATUS "manual: scenario ${stem} failed (${rc}); its screenshots are taken "
                           "from docs/ where they exist:\n${out}")
        endif()
    endforeach()
endif()

# The pictures the chapters name ("image::NAME.png[...]" or "image:NAME.png[...]").
file(GLOB chapters ${SOURCE_DIR}/docs/manual/*.adoc)
set(shown)
foreach(chapter ${chapters})
    file(STRINGS ${chapter} lines REGEX "image::?[^[]+\\.png\\[")
    foreach(line ${lines})
        string(REGEX MATCHALL "image::?[^[]+\\.png\\[" refs "${line}")
        foreach(ref ${refs})
            string(REGEX REPLACE "^image::?([^[]+)\\[$" "\\1" name "${ref}")
            list(APPEND shown ${name})
        endforeach()
    endforeach()
endforeach()

file(GLOB images RELATIVE ${OUT}/images ${OUT}/images/*.png)
list(SORT images)
set(gallery "")
foreach(image ${images})
    list(FIND shown ${image} at)
    if(at EQUAL -1)
        # "statistics-dialog.png" becomes the caption "Statistics dialog".
        string(REGEX REPLACE "\\.png$" "" caption ${image})
        string(REPLACE "-" " " caption "${caption}")
        string(REPLACE "_" " " caption "${caption}")
        string(SUBSTRING "${caption}" 0 1 first)
        string(SUBSTRING "${caption}" 1 -1 rest)
        string(TOUPPER "${first}" first)
        string(APPEND gallery ".${first}${rest}\nimage::${image}[${first}${rest},pdfwidth=90%]\n\n")
    endif()
endforeach()
if(gallery STREQUAL "")
    set(gallery "Every screenshot of this release is shown in its chapter.\n")
else()
    set(gallery "These screenshots of this release's console have no chapter of their own yet.\n\n${gallery}")
endif()
file(WRITE ${OUT}/gallery.adoc "${gallery}")
file(WRITE ${OUT}/images.stamp "")
