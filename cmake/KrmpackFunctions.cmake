# krm_add_container(<target> OUTPUT <file> SOURCES <src1> [<src2>] [STRICT]
#                   [MANIFEST <file> [FIRMWARE_VERSION <version>] [TARGET <target>]])
#
# Adds <target>, part of the default build, which packs <src1> (bank 0) and
# <src2> (bank 1) into the container <file> with Krmpack::Krmpack. A relative
# OUTPUT is taken from the current binary folder, a relative source from the
# current source folder, and Krmpack is given full paths. An item that holds a
# generator expression ($<TARGET_FILE_DIR:app>/app.hex, $<CONFIG>/app.krm) is
# passed on as it is, since its path is known only when the build is
# generated; Krmpack runs in the current binary folder and takes relative
# names from there (--cwd), where add_custom_command takes a relative OUTPUT
# from too. The container is the output of the target's command, so it is
# packed again whenever a source (or Krmpack) changes, and other commands can
# depend on the file. A source made by a custom command of the same folder
# (objcopy -O ihex, say) is made first. STRICT packs with --strict: any
# warning (a SourceFile2 that is missing, an empty source, ...) fails the
# build and no container is written. MANIFEST writes the manifest of the
# container (Krmpack --manifest) beside it, a second output of the same
# command, made again with it; it is named as OUTPUT is, and records the
# names Krmpack is given. FIRMWARE_VERSION and TARGET are the manifest's
# fields of those names (Krmpack --firmware-version, --target).

# A plain path made full from base; an item that holds a generator expression
# as it is.
function(_krm_full_path item base result)
  string(GENEX_STRIP "${item}" plain)
  if(plain STREQUAL item)
    cmake_path(ABSOLUTE_PATH item BASE_DIRECTORY "${base}" NORMALIZE)
  endif()
  set(${result} "${item}" PARENT_SCOPE)
endfunction()

function(krm_add_container target)
  cmake_parse_arguments(PARSE_ARGV 1 krm "STRICT" "OUTPUT;MANIFEST;FIRMWARE_VERSION;TARGET"
                        "SOURCES")
  string(CONCAT usage "krm_add_container(<target> OUTPUT <file> SOURCES <src1> [<src2>] [STRICT] "
                "[MANIFEST <file> [FIRMWARE_VERSION <version>] [TARGET <target>]])")
  if(krm_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "krm_add_container(${target}): unexpected arguments "
                        "\"${krm_UNPARSED_ARGUMENTS}\"; expected ${usage}")
  endif()
  if(NOT krm_OUTPUT)
    message(FATAL_ERROR "krm_add_container(${target}): no OUTPUT; expected ${usage}")
  endif()
  list(LENGTH krm_SOURCES count)
  if(count LESS 1 OR count GREATER 2)
    message(FATAL_ERROR "krm_add_container(${target}): SOURCES names ${count} files; "
                        "expected one or two (bank 0, bank 1): ${usage}")
  endif()
  foreach(keyword MANIFEST FIRMWARE_VERSION TARGET)
    if(keyword IN_LIST krm_KEYWORDS_MISSING_VALUES)
      message(FATAL_ERROR "krm_add_container(${target}): ${keyword} takes a value; expected "
                          "${usage}")
    endif()
  endforeach()
  foreach(field FIRMWARE_VERSION TARGET)
    if(DEFINED krm_${field} AND NOT krm_MANIFEST)
      message(FATAL_ERROR "krm_add_container(${target}): ${field} is a field of the manifest; "
                          "give MANIFEST <file> with it: ${usage}")
    endif()
  endforeach()
  if(NOT TARGET Krmpack::Krmpack)
    message(FATAL_ERROR "krm_add_container(${target}): Krmpack::Krmpack is not defined; "
                        "call find_package(Krmpack) first")
  endif()

  _krm_full_path("${krm_OUTPUT}" "${CMAKE_CURRENT_BINARY_DIR}" output)
  set(sources)
  foreach(source IN LISTS krm_SOURCES)
    _krm_full_path("${source}" "${CMAKE_CURRENT_SOURCE_DIR}" source)
    list(APPEND sources "${source}")
  endforeach()
  set(options --cwd)
  if(krm_STRICT)
    list(APPEND options --strict)
  endif()
  set(outputs "${output}")
  set(folders "$<PATH:GET_PARENT_PATH,$<PATH:ABSOLUTE_PATH,${output},${CMAKE_CURRENT_BINARY_DIR}>>")
  if(krm_MANIFEST)
    _krm_full_path("${krm_MANIFEST}" "${CMAKE_CURRENT_BINARY_DIR}" manifest)
    list(APPEND outputs "${manifest}")
    list(APPEND folders
         "$<PATH:GET_PARENT_PATH,$<PATH:ABSOLUTE_PATH,${manifest},${CMAKE_CURRENT_BINARY_DIR}>>")
    list(APPEND options --manifest "${manifest}")
    if(DEFINED krm_FIRMWARE_VERSION)
      list(APPEND options --firmware-version "${krm_FIRMWARE_VERSION}")
    endif()
    if(DEFINED krm_TARGET)
      list(APPEND options --target "${krm_TARGET}")
    endif()
  endif()

  add_custom_command(OUTPUT ${outputs}
                     COMMAND "${CMAKE_COMMAND}" -E make_directory ${folders}
                     COMMAND Krmpack::Krmpack ${options} "${output}" ${sources}
                     DEPENDS ${sources} Krmpack::Krmpack
                     WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
                     COMMENT "Packing ${krm_OUTPUT}"
                     VERBATIM)
  add_custom_target(${target} ALL DEPENDS "${output}")
endfunction()
