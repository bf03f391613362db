# The web edition: the program compiled with Emscripten for a browser page.
# tools/web configures it with the SDL and FreeType it built for the browser
# (ZV_WEB_SYSROOT) and a native build that made the resource tree and the
# bank headers (ZV_NATIVE_BUILD); it gives zorvex.js, zorvex.wasm and the
# preloaded zorvex.data: the resource tree, the translations and the two
# fonts at the paths the program reads them from.
set(ZV_WEB_SYSROOT "" CACHE PATH "SDL and FreeType built for the browser")
set(ZV_NATIVE_BUILD "" CACHE PATH "the native build holding res/ and gen/")
set(ZV_WEB_FONTS
  /usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf
  /usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf)
if(NOT EXISTS ${ZV_NATIVE_BUILD}/res/ZORVEX.RC)
  message(FATAL_ERROR "no resource tree in ZV_NATIVE_BUILD=${ZV_NATIVE_BUILD}: run tools/web")
endif()

file(GLOB ZV_WEB_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.cpp
     ${CMAKE_SOURCE_DIR}/src/web/*.cpp)
add_executable(zorvex ${ZV_WEB_SOURCES})
set_target_properties(zorvex PROPERTIES SUFFIX ".js")
target_include_directories(zorvex PRIVATE src ${ZV_NATIVE_BUILD}/gen
                           ${ZV_WEB_SYSROOT}/include/SDL2 ${ZV_WEB_SYSROOT}/include/freetype2)
target_compile_options(zorvex PRIVATE -Wall -Wextra -Werror -Os)

# The translations beside the tree, as in the build tree, and the pictures
# of each language inside it; the page's language comes to the program as
# LANG from the browser.
set(ZV_WEB_PRELOAD
  "SHELL:--preload-file ${ZV_NATIVE_BUILD}/res@/build/res"
  "SHELL:--exclude-file ${ZV_NATIVE_BUILD}/res/.stamps")
file(GLOB ZV_WEB_LANG_STAMPS LIST_DIRECTORIES true ${ZV_NATIVE_BUILD}/res/*/.stamps)
foreach(stamps IN LISTS ZV_WEB_LANG_STAMPS)
  list(APPEND ZV_WEB_PRELOAD "SHELL:--exclude-file ${stamps}")
endforeach()
if(EXISTS ${ZV_NATIVE_BUILD}/locale)
  list(APPEND ZV_WEB_PRELOAD "SHELL:--preload-file ${ZV_NATIVE_BUILD}/locale@/build/locale")
endif()
foreach(font IN LISTS ZV_WEB_FONTS)
  list(APPEND ZV_WEB_PRELOAD "SHELL:--preload-file ${font}@${font}")
endforeach()
target_link_libraries(zorvex PRIVATE
  ${ZV_WEB_SYSROOT}/lib/libSDL2.a ${ZV_WEB_SYSROOT}/lib/libSDL2_test.a
  ${ZV_WEB_SYSROOT}/lib/libfreetype.a)
target_link_options(zorvex PRIVATE
  -Os -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=33554432
  -lidbfs.js
  -sEXPORTED_RUNTIME_METHODS=FS,ccall
  -sEXPORTED_FUNCTIONS=_main,_media_web_text,_media_web_key,_media_web_run_locked
  # SDL's audio wakes the browser's sound on the first click or key.
  -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_SOURCE_DIR}/web/library-funcs.json
  "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/web/pre.js"
  ${ZV_WEB_PRELOAD})
set_property(TARGET zorvex APPEND PROPERTY LINK_DEPENDS
  ${CMAKE_SOURCE_DIR}/web/pre.js ${ZV_NATIVE_BUILD}/res/ZORVEX.RC)
