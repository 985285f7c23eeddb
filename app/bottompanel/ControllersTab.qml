import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Fusion
import FusionTweaks as Tweaks
import zel.core

// Every controller of the set-up, one row each under fixed column titles. The titles' margin
// and widths are those of ControllerDelegate, so each title stands over its column; the two
// change together. Rows alternate their colour by their current place, so the bands stay
// unbroken when a controller in the middle goes.
Page {
    id: page

    // A title longer than its column ("Accumulator Mode" in bold over 120 pixels) wraps
    // inside the column instead of running into the next title.
    component Title: Tweaks.Label {
        color: page.palette.highlightedText
        wrapMode: Text.WordWrap
        verticalAlignment: Text.AlignVCenter
        Layout.fillHeight: true
    }

    background: Rectangle {
        color: page.palette.base
    }

    header: Control {
        objectName: "columnHeader"
        font.bold: true
        // As high as its highest title, a wrapped one too: the row layout takes the titles'
        // heights before their widths wrap them, and keeps them.
        implicitHeight: topPadding + bottomPadding
                        + Math.max(0, ...Array.from(content.children, c => c.implicitHeight))

        background: Rectangle {
            color: page.palette.highlight
        }

        contentItem: RowLayout {
            id: content

            objectName: "columnTitles"
            Title {
                Layout.leftMargin: 10
                Layout.preferredWidth: 80
                horizontalAlignment: Text.AlignHCenter
                text: "State"
            }
            Title {
                Layout.preferredWidth: 180
                text: "Input"
            }
            Title {
                Layout.preferredWidth: 180
                text: "Setpoint"
            }
            Title {
                Layout.preferredWidth: 180
                text: "Output"
            }
            Title {
                Layout.preferredWidth: 120
                text: "Accumulator Mode"
            }
            Title {
                Layout.preferredWidth: 180
                text: "Accumulator"
            }
            Title {
                Layout.preferredWidth: 180
                text: "Accumulator Limit"
            }
            Item {
                Layout.fillWidth: true
            }
        }
    }

    ListView {
        id: list

        objectName: "controllerList"
        anchors.fill: parent
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: Context.controllers

        ScrollBar.vertical: ScrollBar {}

        delegate: ControllerDelegate {
            width: list.width
            color: (index & 1) === 0 ? palette.base : palette.alternateBase
        }
    }
}
