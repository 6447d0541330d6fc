# Every outside library, found once, as imported targets the areas link to.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(CURL REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n data)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(LibArchive REQUIRED)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)

if(QVN_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
  # Debian ships cpp-httplib as a compiled library built with TLS and compression: its header
  # must be used with the same definitions (they change the layout of its types) and linked.
  pkg_check_modules(CPPHTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  add_library(qvn_httplib INTERFACE)
  target_link_libraries(qvn_httplib INTERFACE PkgConfig::CPPHTTPLIB Threads::Threads)
endif()
if(QVN_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

if(QVN_BUILD_APP)
  set(CMAKE_AUTOMOC ON)
  find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Network Concurrent Svg DBus)
  if(QVN_BUILD_TESTS)
    # Widget tests press keys and buttons as the window system delivers them (qt6-base-dev).
    find_package(Qt6 REQUIRED COMPONENTS Test)
  endif()
  pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb xcb-xtest xcb-keysyms xcb-xkb x11 x11-xcb xtst)
  pkg_check_modules(ATSPI REQUIRED IMPORTED_TARGET atspi-2 gobject-2.0 glib-2.0)
  pkg_check_modules(ENCHANT REQUIRED IMPORTED_TARGET enchant-2)
endif()
