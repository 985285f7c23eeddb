import QtQml

QtObject {
    objectName: "startupRoot"
}
