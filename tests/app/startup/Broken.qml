import QtQml

QtObject {
    notAProperty: 1
}
