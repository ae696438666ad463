# Fails when an include runs upward or sideways in the order of the layers.
#
# The layers, lowest first; folders on one line are peers. A folder may
# include its own headers and those of the folders on the lines below it,
# never those of its peers or of a line above. base/ holds the integer and
# text types under everything; os/ stands below common/, which builds on it;
# cli/ holds what the command lines of our own tools share (boardsim's in
# sim/, hwtool's in tools/); sim/ is the hardware: it knows nothing of the programs that drive it (from
# iodriver/ up), so that its device models say what the devices do and not
# what the product's code expects of them. Every folder of the build (one
# with a CMakeLists.txt) must have its place here.
#
# Every include counts, whatever its form: quotes or angle brackets, a path
# from the source root or relative to the including file ("../common/X.h",
# "X.h" beside it), and blanks before or after the '#'.
#   cmake -DSOURCE_DIR=<repo> -P CheckLayers.cmake
set(layers
  "base"
  "os"
  "common"
  "codecs"
  "cli"
  "sim"
  "iodriver"
  "driver"
  "interpreter"
  "smbus"
  "platform"
  "lighting ui"
  "app flasher"
  "tools")

set(level 0)
set(folders "")
foreach(line ${layers})
  string(REPLACE " " ";" names "${line}")
  foreach(name ${names})
    set(level_${name} ${level})
    list(APPEND folders ${name})
  endforeach()
  math(EXPR level "${level} + 1")
endforeach()

set(failed "")

file(GLOB builds RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*/CMakeLists.txt")
foreach(build ${builds})
  get_filename_component(folder "${build}" DIRECTORY)
  if(NOT DEFINED level_${folder})
    string(APPEND failed "${folder}/: a folder of the build without a place in the layers\n")
  endif()
endforeach()

# The folder of the source tree that `name`, included from `file`, lies in
# (empty for headers from elsewhere: the system's, the packages').
function(included_folder file name result)
  get_filename_component(dir "${file}" DIRECTORY)
  if(name MATCHES "^\\.\\.?/" OR EXISTS "${dir}/${name}")
    get_filename_component(path "${dir}/${name}" ABSOLUTE)
    file(RELATIVE_PATH path "${SOURCE_DIR}" "${path}")
  else()
    set(path "${name}")
  endif()
  string(REGEX MATCH "^[^/]+" top "${path}")
  if(DEFINED level_${top})
    set(${result} "${top}" PARENT_SCOPE)
  else()
    set(${result} "" PARENT_SCOPE)
  endif()
endfunction()

foreach(folder ${folders})
  file(GLOB_RECURSE files "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.hpp"
       "${SOURCE_DIR}/${folder}/*.cpp" "${SOURCE_DIR}/${folder}/*.cc" "${SOURCE_DIR}/${folder}/*.c")
  foreach(f ${files})
    file(STRINGS "${f}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*" "\\1" name "${line}")
      included_folder("${f}" "${name}" target)
      if(target STREQUAL "" OR target STREQUAL folder)
        continue()
      endif()
      if(${level_${target}} GREATER_EQUAL ${level_${folder}})
        file(RELATIVE_PATH shown "${SOURCE_DIR}" "${f}")
        string(STRIP "${line}" line)
        string(APPEND failed "${shown}: ${line} (${folder}/ must not include ${target}/)\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(failed)
  message(FATAL_ERROR "Includes that break the order of the layers:\n${failed}")
endif()
