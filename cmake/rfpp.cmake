# rfpp_add_sources(<target> <file>.rf ...)
#
# Compiles each .rf file with rfpp into an object of <target>, using the C++
# compiler of the project, the target's compile options, include directories
# and definitions, and the project's C++ standard, behind the target's compiler
# launcher if it has one (CXX_COMPILER_LAUNCHER); #include "..." finds headers
# beside the .rf file first, as it would for a .cc file. The generated .cc, .err and
# .o files stay in the build tree; the .rf file is reached there through a
# symbolic link, so diagnostics name a path that opens the real source. An
# object is rebuilt when its .rf file or a header it includes changes.
#
# The rfpp program is the imported target rfpp::rfpp, or, where that does not
# exist (rfpp built in the same project), the target rfpp.

function(rfpp_add_sources target)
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

  # A compiler launcher (ccache, distcc) goes before the compiler in the one
  # word that rfpp hands to the shell.
  set(compiler "${CMAKE_CXX_COMPILER}")
  get_target_property(launcher ${target} CXX_COMPILER_LAUNCHER)
  if(launcher)
    list(JOIN launcher " " launcher)
    set(compiler "${launcher} ${CMAKE_CXX_COMPILER}")
  endif()

  set(standard "")
  get_target_property(target_standard ${target} CXX_STANDARD)
  if(target_standard)
    set(standard "-std=c++${target_standard}")
  elseif(CMAKE_CXX_STANDARD)
    set(standard "-std=c++${CMAKE_CXX_STANDARD}")
  endif()
  separate_arguments(project_flags UNIX_COMMAND "${CMAKE_CXX_FLAGS}")
  set(includes "$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>")
  set(definitions "$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>")
  set(options "$<TARGET_PROPERTY:${target},COMPILE_OPTIONS>")

  foreach(source IN LISTS ARGN)
    get_filename_component(source_path "${source}" ABSOLUTE)
    get_filename_component(stem "${source}" NAME_WLE)
    get_filename_component(source_dir "${source_path}" DIRECTORY)
    set(work "${CMAKE_CURRENT_BINARY_DIR}/rfpp/${target}")
    set(base "${work}/${stem}")
    file(MAKE_DIRECTORY "${work}")
    file(CREATE_LINK "${source_path}" "${base}.rf" SYMBOLIC)
    add_custom_command(
      OUTPUT "${base}.o"
      COMMAND ${rfpp_program} -compiler "${compiler}"
              ${project_flags} ${standard} -iquote "${source_dir}"
              "$<$<BOOL:${includes}>:-I$<JOIN:${includes},;-I>>"
              "$<$<BOOL:${definitions}>:-D$<JOIN:${definitions},;-D>>"
              "${options}"
              -MD -MF "${base}.d" -MT "${base}.o"
              -c -o "${base}.o" "${base}"
      DEPENDS "${source_path}" ${rfpp_program}
      DEPFILE "${base}.d"
      WORKING_DIRECTORY "${work}"
      COMMENT "rfpp ${source}"
      COMMAND_EXPAND_LISTS
      VERBATIM)
    set_source_files_properties("${base}.o" PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
    target_sources(${target} PRIVATE "${base}.o")
  endforeach()
  # A target made of these objects alone is still linked as C++.
  set_target_properties(${target} PROPERTIES LINKER_LANGUAGE CXX)
endfunction()
