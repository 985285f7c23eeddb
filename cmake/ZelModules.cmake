# The QML modules each program registers at start-up, as one list: the main program ("zel")
# registers ZEL_QML_MODULES; the configuration program ("zelconfig") the same without the
# global hotkeys and with its own module. Programs link and import exactly these.
set(ZEL_QML_MODULES
    zel
    zel.automation
    zel.color
    zel.core
    zel.crypto
    zel.drivers
    zel.history
    zel.math
    zel.net
    zel.physics
    zel.sampleplot
    zel.serialize
    zel.time
    zel.utils
    app.automation
    app.automation.delegate
    app.bottompanel
    app.bubblepoint
    app.components
    app.configeditor
    app.core
    app.dashboard
    app.dialogs
    app.flowsheet
    app.hotkey
    app.icons
    app.projectsettings
    app.propertyeditor
    app.systemstate
    doc.help
    FusionTweaks
)
set(ZELCONFIG_QML_MODULES ${ZEL_QML_MODULES})
list(REMOVE_ITEM ZELCONFIG_QML_MODULES app.hotkey)
list(APPEND ZELCONFIG_QML_MODULES zelconfig)
