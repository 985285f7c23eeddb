pragma Singleton
import QtQuick
import app.core
import zel.core

// The parameters offered wherever parameters are chosen for a tile: the named parameters of the
// context without those whose GUI data hides them (parameters without GUI data stay), sorted by
// name with digit runs compared by value. Sections play no part in the order.
FilterListModel {
    showInvisible: false
    sortBySection: false
    sourceModel: Context.namedParameters
}
