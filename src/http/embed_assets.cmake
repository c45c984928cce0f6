# cmake -P script: optionally runs the front-end build, checks its output and
# writes the five files as byte arrays into a C++ source file.
#   FILES_DIR  the folder with the five files
#   OUT        the source file to write
#   NPM, WEB_DIR, LOCK_FILE  when set: run "npm run build" in WEB_DIR first,
#              under a lock shared by every build tree of this checkout
cmake_minimum_required(VERSION 3.25)

set(names index.html mark.svg assets/index-Ep6lob6d.js assets/index-Cedh2w7n.css varnel-recorder.worklet.js)

if(NPM)
  get_filename_component(lock_dir ${LOCK_FILE} DIRECTORY)
  file(MAKE_DIRECTORY ${lock_dir})
  file(LOCK ${LOCK_FILE} GUARD PROCESS TIMEOUT 900 RESULT_VARIABLE locked)
  if(NOT locked EQUAL 0)
    message(FATAL_ERROR "front-end build: could not take ${LOCK_FILE}: ${locked}")
  endif()
  if(NOT EXISTS ${WEB_DIR}/node_modules)
    message(FATAL_ERROR "front-end build: ${WEB_DIR}/node_modules is missing; run scripts/install-deps.sh")
  endif()
  execute_process(COMMAND ${NPM} run build WORKING_DIRECTORY ${WEB_DIR}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "front-end build failed (${rc}):\n${out}\n${err}")
  endif()
endif()

# The folder must hold exactly the five files: anything else would be built
# but never served.
file(GLOB_RECURSE present RELATIVE ${FILES_DIR} ${FILES_DIR}/*)
list(SORT present)
set(expected ${names})
list(SORT expected)
if(NOT present STREQUAL expected)
  message(FATAL_ERROR "front-end files in ${FILES_DIR} are\n  ${present}\nbut the server serves exactly\n  ${expected}")
endif()

# The page may refer only to files that are served, and must load the
# script and the style sheet.
file(READ ${FILES_DIR}/index.html page)
string(FIND "${page}" "<html" html_at)
if(html_at EQUAL -1)
  message(FATAL_ERROR "front-end page has no <html element")
endif()
string(REGEX MATCHALL "(src|href)=\"[^\"]*\"" references "${page}")
set(served /mark.svg /assets/index-Ep6lob6d.js /assets/index-Cedh2w7n.css /varnel-recorder.worklet.js)
set(seen "")
foreach(reference IN LISTS references)
  string(REGEX REPLACE "^(src|href)=\"([^\"]*)\"$" "\\2" target "${reference}")
  list(FIND served "${target}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "front-end page refers to ${target}, which the server does not serve")
  endif()
  list(APPEND seen "${target}")
endforeach()
foreach(required /assets/index-Ep6lob6d.js /assets/index-Cedh2w7n.css)
  list(FIND seen "${required}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "front-end page does not load ${required}")
  endif()
endforeach()

set(code "// Generated from the front-end build; do not edit.\n#include \"http/static_files.h\"\n\nnamespace http {\nnamespace {\n\n")
set(table "")
set(index 0)
foreach(name IN LISTS names)
  file(READ ${FILES_DIR}/${name} hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f])" "\\1\n" hex "${hex}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND code "// ${name}\nconst unsigned char file${index}[] = {\n${bytes}0};\n\n")
  string(APPEND table "    {\"${name}\", std::string_view(reinterpret_cast<const char*>(file${index}), ${size})},\n")
  math(EXPR index "${index} + 1")
endforeach()
string(APPEND code "const Asset embedded[] = {\n${table}};\n\n}  // namespace\n\nstd::span<const Asset> assets() { return embedded; }\n\n}  // namespace http\n")

get_filename_component(out_dir ${OUT} DIRECTORY)
file(MAKE_DIRECTORY ${out_dir})
file(WRITE ${OUT}.tmp "${code}")
file(RENAME ${OUT}.tmp ${OUT})
