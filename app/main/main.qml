import QtQuick
import QtQuick.Controls
import app

ApplicationWindow {
    id: window
    width: 1280
    height: 800
    visible: true
    title: AppArguments.productName + " " + AppArguments.productVersion
}
