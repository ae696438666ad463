# The layer check on a small tree of its own: every include that runs
# upward or between peers is reported, whatever its form, and none that runs
# downward; a tree with only downward includes passes.
#   cmake -DSOURCE_DIR=<repo> -DWORK_DIR=<folder> -P CheckLayersTest.cmake
set(tree "${WORK_DIR}/layers-tree")

# file|include line|1 when the check must report it
set(cases
  "os/Smbus.cpp|#include \"smbus/Smbus.h\"|1"
  "os/Platform.h|#include <platform/Kvr.h>|1"
  "os/Interpreter.cpp|#include \"interpreter/Interpreter.h\"|1"
  "os/Codecs.cpp|#include \"codecs/Picture.h\"|1"
  "os/Tools.cpp|#include \"tools/hwtool/Commands.h\"|1"
  "os/Relative.cpp|#include \"../common/Debugconsole.h\"|1"
  "os/Indented.cpp|  #  include \"common/Apppath.h\"|1"
  "os/Tabbed.cpp|\t#\tinclude\t<common/Hextext.h>|1"
  "common/Os.cpp|#include \"../os/Files.h\"|0"
  "sim/boardsim/main.cpp|#include \"tools/CommandLine.h\"|1"
  "sim/Cli.cpp|#include \"cli/CommandLine.h\"|0"
  "lighting/Ui.cpp|#include \"ui/Forms.h\"|1"
  "app/Flasher.cpp|#include \"flasher/Tolvane.h\"|1"
  "app/Down.cpp|#include \"lighting/Config.h\"|0"
  "app/tests/Fixture.cpp|#include \"../../platform/tests/PlatformFixture.h\"|0"
  "flasher/Relative.cpp|#include \"../lighting/Nv51.h\"|0"
  "os/Own.cpp|#include \"os/Files.h\"|0"
  "os/Beside.cpp|#include \"Files.h\"|0"
  "os/System.cpp|#include <sys/stat.h>|0"
  "os/Commented.cpp|// #include \"app/Frmmain.h\"|0"
  # Dot segments, from the root and from the including file.
  "os/Dotted.cpp|#include \"os/../smbus/Smbus.h\"|1"
  "os/DottedOwn.cpp|#include \"os/./Files.h\"|0"
  "os/tests/Inner.cpp|#include \"../Files.h\"|0"
  "os/Beneath.cpp|#include \"tests/../../smbus/Smbus.h\"|1"
  "smbus/Smbus.h|#include \"common/Apppath.h\"|0"
  # Comments in the directive, and a name continued on the next line.
  "os/CommentBefore.cpp|#include /* x */ \"smbus/Smbus.h\"|1"
  "os/CommentAfterHash.cpp|# /* x */ include <platform/Kvr.h>|1"
  "os/Continued.cpp|#include \\\n  \"smbus/Smbus.h\"|1"
  "os/InAComment.cpp|/* a note\n#include \"app/Frmmain.h\" */|0"
  "os/InAString.cpp|#define GLOB \"/*\"\n#include \"smbus/Smbus.h\"\n// */|1"
  # Every C and C++ source and header extension.
  "os/Table.inc|#include \"smbus/Smbus.h\"|1"
  "os/Old.hh|#include \"smbus/Smbus.h\"|1"
  "os/Old.cxx|#include \"smbus/Smbus.h\"|1"
  "os/Plain.c|#include \"smbus/Smbus.h\"|1"
  "os/Other.hxx|#include \"smbus/Smbus.h\"|1"
  "os/Inline.ipp|#include \"smbus/Smbus.h\"|1"
  "os/Inline.inl|#include \"smbus/Smbus.h\"|1"
  "os/Template.tpp|#include \"smbus/Smbus.h\"|1"
  "os/Module.cppm|#include \"smbus/Smbus.h\"|1")

function(plant root cases)
  file(REMOVE_RECURSE "${root}")
  file(WRITE "${root}/os/Files.h" "#pragma once\n")
  foreach(c ${cases})
    string(REPLACE "|" ";" parts "${c}")
    list(GET parts 0 file)
    list(GET parts 1 line)
    file(WRITE "${root}/${file}" "// a test file\n${line}\n")
  endforeach()
endfunction()

function(check root result output)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${root} -P ${SOURCE_DIR}/cmake/CheckLayers.cmake
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${result} ${rc} PARENT_SCOPE)
  set(${output} "${out}${err}" PARENT_SCOPE)
endfunction()

set(errors "")
plant("${tree}" "${cases}")
# A folder of the build the order does not name.
file(WRITE "${tree}/gadgets/CMakeLists.txt" "")
check("${tree}" rc out)
string(REGEX REPLACE "\n *" " " flat "${out}")  # CMake wraps its messages
if(rc EQUAL 0)
  string(APPEND errors "the check passed a tree with upward includes\n")
endif()
set(downward "")
foreach(c ${cases})
  string(REPLACE "|" ";" parts "${c}")
  list(GET parts 0 file)
  list(GET parts 2 reported)
  string(FIND "${flat}" "${file}:" at)
  if(reported AND at EQUAL -1)
    string(APPEND errors "not reported: ${c}\n")
  elseif(NOT reported AND NOT at EQUAL -1)
    string(APPEND errors "reported, though it runs downward: ${c}\n")
  endif()
  if(NOT reported)
    list(APPEND downward "${c}")
  endif()
endforeach()
string(FIND "${flat}" "gadgets/: a folder of the build without a place in the layers" at)
if(at EQUAL -1)
  string(APPEND errors "the folder without a place was not reported\n")
endif()

plant("${tree}" "${downward}")
check("${tree}" rc out)
if(NOT rc EQUAL 0)
  string(APPEND errors "a tree with only downward includes failed:\n${out}\n")
endif()
file(REMOVE_RECURSE "${tree}")

if(errors)
  message(FATAL_ERROR "${errors}\nThe check said:\n${flat}")
endif()
