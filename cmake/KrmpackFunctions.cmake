# krm_add_container(<target> OUTPUT <file> SOURCES <src1> [<src2>])
#
# Adds <target>, part of the default build, which packs <src1> (bank 0) and
# <src2> (bank 1) into the container <file> with Krmpack::Krmpack. A relative
# OUTPUT is taken from the current binary folder, a relative source from the
# current source folder; Krmpack is given full paths. The container is the
# output of the target's command, so it is packed again whenever a source (or
# Krmpack) changes, and other commands can depend on the file. A source made
# by a custom command of the same folder (objcopy -O ihex, say) is made first.
function(krm_add_container target)
  cmake_parse_arguments(PARSE_ARGV 1 krm "" "OUTPUT" "SOURCES")
  set(usage "krm_add_container(<target> OUTPUT <file> SOURCES <src1> [<src2>])")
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
  if(NOT TARGET Krmpack::Krmpack)
    message(FATAL_ERROR "krm_add_container(${target}): Krmpack::Krmpack is not defined; "
                        "call find_package(Krmpack) first")
  endif()

  cmake_path(ABSOLUTE_PATH krm_OUTPUT BASE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}" NORMALIZE
             OUTPUT_VARIABLE output)
  cmake_path(GET output PARENT_PATH output_dir)
  set(sources)
  foreach(source IN LISTS krm_SOURCES)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
    list(APPEND sources "${source}")
  endforeach()

  add_custom_command(OUTPUT "${output}"
                     COMMAND "${CMAKE_COMMAND}" -E make_directory "${output_dir}"
                     COMMAND Krmpack::Krmpack "${output}" ${sources}
                     DEPENDS ${sources} Krmpack::Krmpack
                     COMMENT "Packing ${krm_OUTPUT}"
                     VERBATIM)
  add_custom_target(${target} ALL DEPENDS "${output}")
endfunction()
