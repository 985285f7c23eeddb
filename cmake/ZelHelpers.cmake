# Helpers shared by every module, test and benchmark.

include(GNUInstallDirs)
include(GenerateExportHeader)

# zel_hide_symbols(<library> [<QML plugin>])
# A library of the project exports only what its headers mark with its export macro
# (<LIBRARY>_EXPORT from "<library>_export.h", made in the build tree): the classes, functions and
# variables other libraries, programs, tests and benchmarks use. Everything else, inline functions
# and template instances included, stays inside the library, which keeps the dynamic symbol tables
# and the relocations a program resolves before main small. A class whose objects cross libraries
# (signals, dynamic_cast, exceptions, its meta-object) must carry the macro.
function(zel_hide_symbols target)
    set_target_properties(${target} ${ARGN} PROPERTIES
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
    generate_export_header(${target}
        EXPORT_FILE_NAME "${PROJECT_BINARY_DIR}/generated/${target}_export.h")
    target_include_directories(${target} PUBLIC "${PROJECT_BINARY_DIR}/generated")
endfunction()

# zel_install_qml_module(<target>)
# An installation keeps the build tree's layout: the backing library goes beside the other
# libraries, and the module's plugin, qmldir and type description go to qml/<uri as a path>
# beside the programs' folder, where the programs import from. The plugin finds the libraries
# from its own folder, wherever the installation is moved.
function(zel_install_qml_module target)
    get_target_property(uri ${target} QT_QML_MODULE_URI)
    get_target_property(module_dir ${target} QT_QML_MODULE_OUTPUT_DIRECTORY)
    get_target_property(typeinfo ${target} QT_QML_MODULE_TYPEINFO)
    get_target_property(plugin ${target} QT_QML_MODULE_PLUGIN_TARGET)
    string(REPLACE "." "/" destination "qml/${uri}")
    string(REGEX REPLACE "[^/]+" ".." up "${destination}")
    set_target_properties(${plugin} PROPERTIES
        INSTALL_RPATH "$ORIGIN/${up}/${CMAKE_INSTALL_LIBDIR}")
    install(TARGETS ${target} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
    install(TARGETS ${plugin} LIBRARY DESTINATION ${destination})
    install(FILES "${module_dir}/qmldir" "${module_dir}/${typeinfo}" DESTINATION ${destination})
endfunction()

# zel_qml_dependencies(<variable> <library>...)
# The QML modules behind the given libraries: the project's QML modules among them and Qt's
# modules behind Qt's libraries. A module's C++ types derive from and name only types of what it
# links, and the QML tools (the QML compiler, qmllint) find a type of another module only through
# the "depends" lines of the qmldir: qt_add_qml_module's DEPENDENCIES.
function(zel_qml_dependencies variable)
    set(dependencies "")
    foreach(library IN LISTS ARGN)
        if(library MATCHES "^Qt6::(Qml|QmlPrivate)$")
            list(APPEND dependencies QtQml)
        elseif(library MATCHES "^Qt6::(Gui|GuiPrivate|Quick|QuickPrivate)$")
            # Qt describes the GUI value types (color, point, size, font) among QtQuick's types.
            list(APPEND dependencies QtQuick)
        elseif(library MATCHES "^Qt6::QuickTemplates2(Private)?$")
            list(APPEND dependencies QtQuick.Templates)
        elseif(TARGET ${library} AND NOT library MATCHES "::")
            get_target_property(uri ${library} QT_QML_MODULE_URI)
            if(uri)
                list(APPEND dependencies ${uri})
            endif()
        endif()
    endforeach()
    list(REMOVE_DUPLICATES dependencies)
    set(${variable} ${dependencies} PARENT_SCOPE)
endfunction()

# zel_add_module(<target> [URI <uri> | NO_QML] [QML_ONLY] [LIBRARIES ...] [QML_FILES ...]
#                [IMPORTS ...] [DEPENDENCIES ...])
# One folder = one shared library = one QML module. Sources are every .h/.cpp in the folder and
# its subfolders (a large module shows its layers as subfolders), so a class arrives by adding
# its files. Shared (not static) so that namespace-scope static registrations are never dropped
# by the linker. NO_QML: a library that offers nothing to QML (no QML module, no plugin).
# QML_ONLY: a module of QML documents alone, whose subfolders hold other modules. IMPORTS: the
# modules that importing this one imports too; DEPENDENCIES: modules whose types its own types
# name, beside the QML modules behind LIBRARIES, which it depends on without naming them
# (zel_qml_dependencies).
function(zel_add_module target)
    cmake_parse_arguments(ARG "NO_QML;QML_ONLY" "URI" "LIBRARIES;QML_FILES;EXTRA_SOURCES;IMPORTS;DEPENDENCIES"
        ${ARGN})
    set(sources "")
    if(NOT ARG_QML_ONLY)
        file(GLOB_RECURSE sources CONFIGURE_DEPENDS
            "${CMAKE_CURRENT_SOURCE_DIR}/*.h"
            "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    endif()
    # AutoMoc reruns only when a file it already knows changes, so a header added to an existing
    # build tree was never moc'ed (undefined meta-objects at link time). When the module's source
    # list changes, its moc step's stamp goes, which makes the next build run it again.
    set(source_list "${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt")
    string(REPLACE ";" "\n" source_text "${sources}")
    set(previous_text "")
    if(EXISTS "${source_list}")
        file(READ "${source_list}" previous_text)
    endif()
    if(NOT previous_text STREQUAL "${source_text}")
        file(WRITE "${source_list}" "${source_text}")
        file(REMOVE "${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp")
    endif()
    if(ARG_NO_QML)
        qt_add_library(${target} SHARED ${sources} ${ARG_EXTRA_SOURCES})
        target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
        target_link_libraries(${target} PUBLIC ${ARG_LIBRARIES})
        zel_hide_symbols(${target})
        install(TARGETS ${target} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
        return()
    endif()
    zel_qml_dependencies(dependencies ${ARG_LIBRARIES})
    list(PREPEND dependencies ${ARG_DEPENDENCIES})
    list(REMOVE_DUPLICATES dependencies)
    qt_add_library(${target} SHARED)
    qt_add_qml_module(${target}
        URI ${ARG_URI}
        VERSION 1.0
        SOURCES ${sources} ${ARG_EXTRA_SOURCES}
        QML_FILES ${ARG_QML_FILES}
        IMPORTS ${ARG_IMPORTS}
        DEPENDENCIES ${dependencies}
    )
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
    # Qt 6.4's type registrar includes each registered header by its file name alone.
    set(header_dirs "")
    foreach(source IN LISTS sources)
        if(source MATCHES "\\.h$")
            get_filename_component(dir "${source}" DIRECTORY)
            list(APPEND header_dirs "${dir}")
        endif()
    endforeach()
    list(REMOVE_DUPLICATES header_dirs)
    target_include_directories(${target} PRIVATE ${header_dirs})
    target_link_libraries(${target} PUBLIC ${ARG_LIBRARIES})
    zel_hide_symbols(${target} ${target}plugin)
    zel_install_qml_module(${target})
    # Tests load QML modules through their plugins; remember them so that every test
    # target can depend on them (building one test alone then still finds its imports).
    set_property(GLOBAL APPEND PROPERTY ZEL_QML_PLUGINS ${target}plugin)
    # The URIs built so far, checked against the programs' module lists.
    set_property(GLOBAL APPEND PROPERTY ZEL_QML_URIS ${ARG_URI})
endfunction()

# zel_add_test(<name> SOURCES ... [LIBRARIES ...] [LABELS ...] [QML_DIR <dir>] [DBUS] [XVFB]
#              [SCREEN <width>x<height>])
# A Qt Test executable under CTest, run on the offscreen platform. With QML_DIR the
# executable is a Qt Quick Test runner (QUICK_TEST_MAIN or QUICK_TEST_MAIN_WITH_SETUP in
# SOURCES) over the tst_*.qml files of that folder. With DBUS it runs on a private session
# bus of its own (dbus-run-session with cmake/test-session-bus.conf), never on the desktop's.
# With XVFB it runs on a real X server of its own instead (xvfb-run -a, one 1600x1000x24
# screen or one of the SCREEN size, QT_QPA_PLATFORM=xcb, QT_SCALE_FACTOR=1) and carries the
# label "xvfb": for what the offscreen platform cannot show — shaders and the OpenGL scene
# graph (Mesa's llvmpipe), grabWindow() screenshots, real drag and drop, hotkeys. Everything else stays offscreen.
# XVFB and DBUS combine (the bus runs inside the X session). With PRIVATE_MOUNTS it runs in a
# mount namespace of its own (unshare -m, as root), where it may mount small file systems
# (tests/support/smalldisk.h) that nothing outside the test sees. With PRIVATE_NET it runs in a
# network namespace of its own (unshare --net, with its user mapped to root there), whose
# loopback it brings up itself and whose packet filter (nft) it may change.
function(zel_add_test name)
    cmake_parse_arguments(ARG "DBUS;XVFB;PRIVATE_MOUNTS;PRIVATE_NET" "QML_DIR;TIMEOUT;SCREEN" "SOURCES;LIBRARIES;LABELS" ${ARGN})
    qt_add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBRARIES})
    get_property(plugins GLOBAL PROPERTY ZEL_QML_PLUGINS)
    if(plugins)
        add_dependencies(${name} ${plugins})
    endif()
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
    if(ARG_QML_DIR)
        target_link_libraries(${name} PRIVATE Qt6::QuickTest Qt6::Quick)
        get_filename_component(qml_dir "${ARG_QML_DIR}" ABSOLUTE)
        target_compile_definitions(${name} PRIVATE QUICK_TEST_SOURCE_DIR="${qml_dir}")
    endif()
    target_compile_definitions(${name} PRIVATE ZEL_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
    set(flags)
    foreach(flag DBUS XVFB)
        if(ARG_${flag})
            list(APPEND flags ${flag})
        endif()
    endforeach()
    zel_add_test_run(${name} TARGET ${name} LABELS ${ARG_LABELS} TIMEOUT "${ARG_TIMEOUT}"
        SCREEN "${ARG_SCREEN}" ${flags})
endfunction()

# zel_add_test_run(<name> TARGET <test executable> [ARGS ...] [LABELS ...] [DBUS] [XVFB]
#                  [SCREEN <width>x<height>])
# One more CTest run of a test executable made by zel_add_test, with its own arguments (test
# functions, for one) and platform: for cases that must also pass on a real X server.
function(zel_add_test_run name)
    cmake_parse_arguments(ARG "DBUS;XVFB" "TARGET;TIMEOUT;SCREEN" "ARGS;LABELS" ${ARGN})
    set(command $<TARGET_FILE:${ARG_TARGET}> ${ARG_ARGS})
    if(ARG_DBUS)
        find_program(ZEL_DBUS_RUN_SESSION dbus-run-session REQUIRED)
        set(command ${ZEL_DBUS_RUN_SESSION}
            --config-file=${PROJECT_SOURCE_DIR}/cmake/test-session-bus.conf -- ${command})
    endif()
    if(ARG_PRIVATE_MOUNTS)
        find_program(ZEL_UNSHARE unshare REQUIRED)
        set(command ${ZEL_UNSHARE} --mount --propagation private -- ${command})
    endif()
    if(ARG_PRIVATE_NET)
        find_program(ZEL_UNSHARE unshare REQUIRED)
        set(command ${ZEL_UNSHARE} --net --map-root-user -- ${command})
    endif()
    set(environment QT_QPA_PLATFORM=offscreen)
    if(ARG_XVFB)
        # -a takes the first free display and moves on when a parallel run takes it first.
        find_program(ZEL_XVFB_RUN xvfb-run REQUIRED)
        if(NOT ARG_SCREEN)
            set(ARG_SCREEN 1600x1000)
        endif()
        set(command ${ZEL_XVFB_RUN} -a -s "-screen 0 ${ARG_SCREEN}x24" ${command})
        set(environment QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=1)
        list(APPEND ARG_LABELS xvfb)
    endif()
    add_test(NAME ${name} COMMAND ${command})
    # What a desktop session puts into the environment picks a platform theme, a style, a scale
    # or a language of its own: the palette, fonts, dialogs and sizes the tests see would follow
    # the machine's desktop. These modifications come after ENVIRONMENT: a test that wants one
    # of them appends "<name>=set:<value>" to its ENVIRONMENT_MODIFICATION.
    set(desktop_variables QT_QPA_PLATFORMTHEME QT_STYLE_OVERRIDE QT_QUICK_CONTROLS_STYLE
        QT_QUICK_CONTROLS_CONF QT_SCREEN_SCALE_FACTORS QT_FONT_DPI QT_ENABLE_HIGHDPI_SCALING
        QT_AUTO_SCREEN_SCALE_FACTOR XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP DESKTOP_SESSION
        KDE_FULL_SESSION GTK_THEME LANGUAGE)
    if(NOT ARG_XVFB)
        list(APPEND desktop_variables QT_SCALE_FACTOR)
    endif()
    list(TRANSFORM desktop_variables APPEND "=unset:")
    set_tests_properties(${name} PROPERTIES ENVIRONMENT_MODIFICATION "${desktop_variables}")
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    set_tests_properties(${name} PROPERTIES
        LABELS "${ARG_LABELS}"
        TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "${environment};QML_IMPORT_PATH=${CMAKE_BINARY_DIR}/qml;TZ=Europe/Berlin;LC_ALL=C.UTF-8;ASAN_OPTIONS=detect_leaks=0")
endfunction()

# zel_add_benchmark(<name> SOURCES ... [LIBRARIES ...] [GUI] [XVFB])
# A Google Benchmark program; built by default. The tests run it once at its smallest setting
# (test benchsmoke_<name>, label "benchsmoke": it fails when the program fails or crashes, at its
# end too); the measuring is never a test's. GUI: its main makes a QGuiApplication (offscreen
# unless QT_QPA_PLATFORM says otherwise), for fonts and painting. XVFB: it measures a real
# window, and its smoke run has an X server of its own (xvfb-run -a).
function(zel_add_benchmark name)
    cmake_parse_arguments(ARG "GUI;XVFB" "" "SOURCES;LIBRARIES" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    set(main zel_benchmain)
    if(ARG_GUI)
        set(main zel_benchmain_gui)
    endif()
    target_link_libraries(${name} PRIVATE ${main} ${ARG_LIBRARIES})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
    if(ZEL_BUILD_TESTS)
        set(command ${Python3_EXECUTABLE} "${PROJECT_SOURCE_DIR}/scripts/bench-smoke"
            $<TARGET_FILE:${name}>)
        set(platform QT_QPA_PLATFORM=offscreen)
        if(ARG_XVFB)
            find_program(ZEL_XVFB_RUN xvfb-run REQUIRED)
            set(command ${ZEL_XVFB_RUN} -a -s "-screen 0 1600x1000x24" ${command})
            set(platform QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=1)
        endif()
        add_test(NAME benchsmoke_${name} COMMAND ${command})
        set_tests_properties(benchsmoke_${name} PROPERTIES
            LABELS benchsmoke
            TIMEOUT 120
            ENVIRONMENT "${platform};TZ=Europe/Berlin;LC_ALL=C.UTF-8")
    endif()
endfunction()
