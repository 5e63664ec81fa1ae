# Every dependency comes from Debian's packages (scripts/setup installs them).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(CURL REQUIRED)
find_package(Boost 1.74 REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(spdlog REQUIRED)
find_package(fmt REQUIRED)
find_package(glm REQUIRED)
find_package(SDL2 REQUIRED)
find_package(Freetype REQUIRED)
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)

# Dear ImGui: the packaged static library plus the SDL2 and OpenGL3 back ends
# compiled from the packaged example sources.
set(IMGUI_BACKENDS /usr/share/doc/libimgui-dev/examples/backends)
add_library(imgui_backends STATIC
  ${IMGUI_BACKENDS}/imgui_impl_sdl.cpp
  ${IMGUI_BACKENDS}/imgui_impl_opengl3.cpp)
target_include_directories(imgui_backends SYSTEM PUBLIC /usr/include/imgui /usr/include/imgui/backends)
# libimgui.a takes stb_truetype and stb_rect_pack from Debian's libstb.
target_link_libraries(imgui_backends PUBLIC /usr/lib/x86_64-linux-gnu/libimgui.a stb Freetype::Freetype SDL2::SDL2 ${CMAKE_DL_LIBS})
# Third-party code: no warnings, and no UB checks (the packaged GL loader fills its proc table one
# slot past the array it declares, inside the same union).
target_compile_options(imgui_backends PRIVATE -w -fno-sanitize=undefined)

# The interface font ships in the resource folder; Debian's Noto packages provide it.
set(KORDAVEA_FONT_SOURCE /usr/share/fonts/truetype/noto/NotoSans-Regular.ttf)
