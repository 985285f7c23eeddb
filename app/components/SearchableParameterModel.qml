import QtQuick
import app.core
import zel.core

// The named parameters of the context (hidden ones too), sorted by name with digit runs
// compared by value, narrowed to those whose name contains `filterString` (literally, ignoring
// case). Views may put any other list of named objects in `sourceModel`.
FilterListModel {
    id: model

    property string filterString: ""

    showInvisible: true
    sourceModel: Context.namedParameters

    onFilterStringChanged: model.setFilterFixedString(model.filterString)
}
