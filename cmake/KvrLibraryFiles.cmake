# For the fuzz projects, which build parts of the libraries on their own: the
# files that a library lists in its sources.cmake.

# kvr_library_files(<var> <folder> LISTS <name>... [INCLUDE <regex>] [EXCLUDE <regex>]):
# appends to <var> the files of the lists <name>... that <folder>/sources.cmake
# sets, as absolute paths. INCLUDE and EXCLUDE pick files by their path
# relative to <folder>.
function(kvr_library_files var dir)
  cmake_parse_arguments(L "" "INCLUDE;EXCLUDE" "LISTS" ${ARGN})
  include("${dir}/sources.cmake")
  set(files)
  foreach(name ${L_LISTS})
    list(APPEND files ${${name}})
  endforeach()
  if(L_INCLUDE)
    list(FILTER files INCLUDE REGEX "${L_INCLUDE}")
  endif()
  if(L_EXCLUDE)
    list(FILTER files EXCLUDE REGEX "${L_EXCLUDE}")
  endif()
  list(TRANSFORM files PREPEND "${dir}/")
  set(${var} ${${var}} ${files} PARENT_SCOPE)
endfunction()
