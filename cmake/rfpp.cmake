# rfpp_add_sources(<target> [CXX_FUNCTIONS] <file>.rf ...)
#
# Makes each .rf file an ordinary C++ source of <target>: a custom command runs
# "rfpp --gnu-messages --translate-only --line-directives" to generate a .cc
# file in the build
# tree (rfpp/<target>/<the .rf file's folder>/<name>.cc), and that file is
# compiled by the target's own compile line: its configuration's flags,
# position-independent code, standard, options, definitions, include
# directories, compiler launcher and precompiled headers apply, and it appears
# in compile_commands.json. The line directives name the real .rf file, so
# compilers, debuggers, sanitizers and coverage report .rf lines and columns;
# warnings stay warnings, as for the target's other sources. #include "x.h"
# finds headers beside the .rf file first. The .cc file is generated again
# when its .rf file changes. CXX_FUNCTIONS passes --cxx-functions for the
# files of this call: refinements in every C++ function body. The call may
# stand in another folder than the one that made the target.
#
# The rfpp program is the imported target rfpp::rfpp, or, where that does not
# exist (rfpp built in the same project), the target rfpp.

function(rfpp_add_sources target)
  cmake_parse_arguments(PARSE_ARGV 1 rfpp "CXX_FUNCTIONS" "" "")
  if(NOT TARGET ${target})
    message(FATAL_ERROR "rfpp_add_sources: ${target} is not a target")
  endif()
  if(TARGET rfpp::rfpp)
    set(rfpp_program rfpp::rfpp)
  elseif(TARGET rfpp)
    set(rfpp_program rfpp)
  else()
    message(FATAL_ERROR "rfpp_add_sources: no rfpp program (find_package(rfpp) first)")
  endif()
  # Messages in the compiler's form, so that the build log names the .rf
  # file, line and column of each for editors and IDEs.
  set(rfpp_options --gnu-messages --translate-only --line-directives)
  if(rfpp_CXX_FUNCTIONS)
    list(APPEND rfpp_options --cxx-functions)
  endif()

  foreach(source IN LISTS rfpp_UNPARSED_ARGUMENTS)
    get_filename_component(source_path "${source}" ABSOLUTE)
    get_filename_component(source_dir "${source_path}" DIRECTORY)
    get_filename_component(stem "${source_path}" NAME_WLE)
    # A folder per source folder, so that files of the same name in different
    # folders get generated files of their own.
    file(RELATIVE_PATH relative_dir "${CMAKE_SOURCE_DIR}" "${source_dir}")
    if(relative_dir MATCHES "^\\.\\.(/|$)" OR IS_ABSOLUTE "${relative_dir}")
      string(SHA1 folder_hash "${source_dir}")
      string(SUBSTRING "${folder_hash}" 0 12 folder_hash)
      set(relative_dir "_outside/${folder_hash}")
    endif()
    set(work "${CMAKE_CURRENT_BINARY_DIR}/rfpp/${target}/${relative_dir}")
    set(base "${work}/${stem}")
    file(MAKE_DIRECTORY "${work}")
    # rfpp reads the .rf file through a link beside the generated file; its
    # directives name the file the link leads to.
    file(CREATE_LINK "${source_path}" "${base}.rf" SYMBOLIC)
    add_custom_command(
      OUTPUT "${base}.cc"
      COMMAND ${rfpp_program} ${rfpp_options} "${base}"
      DEPENDS "${source_path}" ${rfpp_program}
      COMMENT "rfpp ${source}"
      VERBATIM)
    set_property(SOURCE "${base}.cc" TARGET_DIRECTORY ${target} PROPERTY GENERATED TRUE)
    set_property(SOURCE "${base}.cc" TARGET_DIRECTORY ${target} APPEND PROPERTY
      COMPILE_OPTIONS -iquote "${source_dir}")
    target_sources(${target} PRIVATE "${base}.cc")
    # Called from another folder than the target's: the custom command lives
    # here, so a target of this folder runs it before the target compiles.
    get_target_property(target_dir ${target} SOURCE_DIR)
    if(NOT target_dir STREQUAL CMAKE_CURRENT_SOURCE_DIR)
      string(MAKE_C_IDENTIFIER "rfpp_${target}_${relative_dir}_${stem}" generator)
      add_custom_target(${generator} DEPENDS "${base}.cc")
      add_dependencies(${target} ${generator})
    endif()
  endforeach()
endfunction()
