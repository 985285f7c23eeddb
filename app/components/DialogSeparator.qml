import QtQuick

// A rule one pixel thick between sections; stretched by its user's layout.
Rectangle {
    color: palette.mid
    implicitWidth: 1
    implicitHeight: 1
}
