# Fails when an include runs upward or sideways in the order of the layers.
#
# The layers, lowest first; folders on one line are peers. A folder may
# include its own headers and those of the folders on the lines below it,
# never those of its peers or of a line above. base/ holds the integer and
# text types under everything; os/ stands below common/, which builds on it;
# cli/ holds what the command lines of our own tools share (boardsim's in
# sim/, hwtool's in tools/); sim/ is the hardware: it knows nothing of the
# programs that drive it (from iodriver/ up), so that its device models say
# what the devices do and not what the product's code expects of them. Every folder of the build (one
# with a CMakeLists.txt) must have its place here.
#
# Every include counts, whatever its form: quotes or angle brackets, a path
# from the source root or relative to the including file ("../common/X.h",
# "X.h" beside it) with its "." and ".." segments resolved, blanks or
# comments before or after the '#', a line continued with a backslash; in
# every C and C++ source and header (the extensions below).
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
  # Looked for beside the file first, as the compiler does, then from the root.
  if(name MATCHES "^\\.\\.?/" OR EXISTS "${dir}/${name}")
    set(path "${dir}/${name}")
  else()
    set(path "${SOURCE_DIR}/${name}")
  endif()
  get_filename_component(path "${path}" ABSOLUTE)  # resolves "." and ".."
  file(RELATIVE_PATH path "${SOURCE_DIR}" "${path}")
  string(REGEX MATCH "^[^/]+" top "${path}")
  if(DEFINED level_${top})
    set(${result} "${top}" PARENT_SCOPE)
  else()
    set(${result} "" PARENT_SCOPE)
  endif()
endfunction()

# The include directives of a file as the preprocessor reads them: lines
# continued with a backslash joined, each comment made a blank. String and
# character literals are skipped whole, so that a "/*" or "//" in one starts
# no comment.
function(include_directives file result)
  file(READ "${file}" text)
  string(REGEX REPLACE "\\\\\r?\n" "" text "${text}")
  string(ASCII 1 open)
  string(ASCII 2 close)
  # Marks each literal and comment, then blanks the marked comments.
  string(REGEX REPLACE "(\"([^\"\\\\\n]|\\\\.)*\"|'([^'\\\\\n]|\\\\.)*'|//[^\n]*|/\\*([^*]|\\*+[^*/])*\\*+/)"
         "${open}\\1${close}" text "${text}")
  string(REGEX REPLACE "${open}/[/*][^${close}]*${close}" " " text "${text}")
  string(REGEX REPLACE "[${open}${close}]" "" text "${text}")
  string(REGEX MATCHALL "\n[ \t]*#[ \t]*include[ \t]*(<[^>\n]*>|\"[^\"\n]*\")" lines "\n${text}")
  list(TRANSFORM lines STRIP)
  set(${result} "${lines}" PARENT_SCOPE)
endfunction()

set(extensions c cc cpp cxx c++ cppm ixx h hh hpp hxx h++ inc inl ipp tcc tpp)
foreach(folder ${folders})
  list(TRANSFORM extensions PREPEND "${SOURCE_DIR}/${folder}/*." OUTPUT_VARIABLE patterns)
  file(GLOB_RECURSE files ${patterns})
  foreach(f ${files})
    include_directives("${f}" lines)
    foreach(line ${lines})
      string(REGEX REPLACE "^#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"]$" "\\1" name "${line}")
      included_folder("${f}" "${name}" target)
      if(target STREQUAL "" OR target STREQUAL folder)
        continue()
      endif()
      if(${level_${target}} GREATER_EQUAL ${level_${folder}})
        file(RELATIVE_PATH shown "${SOURCE_DIR}" "${f}")
        string(APPEND failed "${shown}: ${line} (${folder}/ must not include ${target}/)\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(failed)
  message(FATAL_ERROR "Includes that break the order of the layers:\n${failed}")
endif()
