# Every third-party library comes from Debian's packages (scripts/install-deps.sh);
# SDL3 and Dear ImGui are built from Debian's source packages by the same script.
find_package(Threads REQUIRED)          # before glslang: its targets name Threads::Threads
find_package(SDL3 3.2 CONFIG REQUIRED)
find_package(glslang CONFIG REQUIRED)
find_package(nlohmann_json 3 CONFIG REQUIRED)
find_package(TinyGLTF CONFIG REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(Boost 1.74 REQUIRED)
find_package(md4c CONFIG REQUIRED)
find_package(fmt REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc)
find_package(glm CONFIG REQUIRED)

find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
pkg_check_modules(QRCODEGEN REQUIRED IMPORTED_TARGET qrcodegencpp)
pkg_check_modules(SPIRV_CROSS_C REQUIRED IMPORTED_TARGET spirv-cross-c-shared)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)    # PkgConfig::HTTPLIB: loopback test servers
pkg_check_modules(IDN2 REQUIRED IMPORTED_TARGET libidn2)            # international host names in URLs

# Dear ImGui's core, compiled once as its own target from the source package.
set(MORVIC_IMGUI_DIR /usr/local/src/imgui-1.90.1+ds CACHE PATH "Dear ImGui 1.90.1 source folder")
if(NOT EXISTS ${MORVIC_IMGUI_DIR}/imgui.h)
  message(FATAL_ERROR "Dear ImGui source not found in ${MORVIC_IMGUI_DIR}: run scripts/install-deps.sh")
endif()
add_library(imgui STATIC
  ${MORVIC_IMGUI_DIR}/imgui.cpp ${MORVIC_IMGUI_DIR}/imgui_draw.cpp ${MORVIC_IMGUI_DIR}/imgui_tables.cpp
  ${MORVIC_IMGUI_DIR}/imgui_widgets.cpp ${MORVIC_IMGUI_DIR}/misc/cpp/imgui_stdlib.cpp)
target_include_directories(imgui SYSTEM PUBLIC ${MORVIC_IMGUI_DIR} ${MORVIC_IMGUI_DIR}/misc/cpp)
target_compile_options(imgui PRIVATE -w)
# Emoji and other fallback glyphs lie beyond the first Unicode plane, and the GUI pass draws
# with 32-bit indices; both choices must be the same in every unit that includes imgui.h.
target_compile_definitions(imgui PUBLIC IMGUI_USE_WCHAR32 "ImDrawIdx=unsigned int" IMGUI_DISABLE_OBSOLETE_FUNCTIONS IMGUI_DISABLE_OBSOLETE_KEYIO)
