# The embedded front-end: the five files of the web build, turned into a
# generated source file. With web/package.json present the front-end is
# built (npm run build) whenever its sources change; without it a small
# placeholder page with the same five names is embedded, so the server runs.
set(CORVANTA_WEB_DIR ${PROJECT_SOURCE_DIR}/web)
set(CORVANTA_WEB_ASSETS_CPP ${PROJECT_BINARY_DIR}/generated/http/web_assets.cpp)
set(embed_script ${CMAKE_CURRENT_LIST_DIR}/embed_assets.cmake)

# Adding a file to web/ (package.json in particular) touches the directory
# and so makes CMake look again.
if(EXISTS ${CORVANTA_WEB_DIR})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CORVANTA_WEB_DIR})
endif()

if(EXISTS ${CORVANTA_WEB_DIR}/package.json)
  find_program(CORVANTA_NPM npm REQUIRED)
  file(GLOB_RECURSE web_inputs CONFIGURE_DEPENDS
    ${CORVANTA_WEB_DIR}/src/* ${CORVANTA_WEB_DIR}/public/* ${CORVANTA_WEB_DIR}/scripts/*)
  file(GLOB web_top_inputs CONFIGURE_DEPENDS
    ${CORVANTA_WEB_DIR}/index.html ${CORVANTA_WEB_DIR}/package.json ${CORVANTA_WEB_DIR}/package-lock.json
    ${CORVANTA_WEB_DIR}/vite.config.* ${CORVANTA_WEB_DIR}/tsconfig*.json)
  add_custom_command(
    OUTPUT ${CORVANTA_WEB_ASSETS_CPP}
    COMMAND ${CMAKE_COMMAND} -DNPM=${CORVANTA_NPM} -DWEB_DIR=${CORVANTA_WEB_DIR}
            -DFILES_DIR=${CORVANTA_WEB_DIR}/dist -DLOCK_FILE=${PROJECT_SOURCE_DIR}/build/.web-build.lock
            -DOUT=${CORVANTA_WEB_ASSETS_CPP} -P ${embed_script}
    DEPENDS ${web_inputs} ${web_top_inputs} ${embed_script}
    COMMENT "Building the front-end and embedding its files"
    VERBATIM)
else()
  set(placeholder_dir ${CMAKE_CURRENT_LIST_DIR}/placeholder)
  file(GLOB_RECURSE placeholder_inputs CONFIGURE_DEPENDS ${placeholder_dir}/*)
  add_custom_command(
    OUTPUT ${CORVANTA_WEB_ASSETS_CPP}
    COMMAND ${CMAKE_COMMAND} -DFILES_DIR=${placeholder_dir} -DOUT=${CORVANTA_WEB_ASSETS_CPP} -P ${embed_script}
    DEPENDS ${placeholder_inputs} ${embed_script}
    COMMENT "Embedding the placeholder front-end"
    VERBATIM)
endif()
