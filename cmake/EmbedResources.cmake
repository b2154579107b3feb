# Turns resource files into one C++ source that holds their bytes, so the
# binaries need no resource file at run time. A resource's name is its file name without the extension.

set(XQJ_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedResourcesScript.cmake)

function(xqj_embed_resources output)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${output} "-DINPUTS=${ARGN}" -P ${XQJ_EMBED_SCRIPT}
    DEPENDS ${ARGN} ${XQJ_EMBED_SCRIPT}
    COMMENT "Embedding resources"
    VERBATIM)
endfunction()
