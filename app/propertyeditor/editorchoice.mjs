// Which editor file of this folder edits one property record (its `type`, `writable`,
// `enumType` and `hints`): the `editType` hint when it is a non-empty text, else the type name
// as the meta-object spells it. Kept apart from the property editor so that a test can walk
// every described class through the same choice.

const byEditType = {
    "path": "PropertyEditPath.qml",
    "filename": "PropertyEditFileName.qml",
    "quantity": "PropertyEditQuantity.qml",
    "font": "PropertyEditFont.qml",
    "objectRef": "PropertyEditObjectRef.qml",
    "action": "PropertyEditAction.qml",
    "expression": "PropertyEditExpression.qml",
    "textarea": "PropertyEditTextArea.qml",
    "projectcolor": "PropertyEditProjectColor.qml",
    "objectRefList": "PropertyEditObjectRefList.qml",
    "password": "PropertyEditPassword.qml",
    "confirmFolder": "PropertyEditConfirmFolder.qml",
    "QString": "PropertyEditText.qml",
    "QVariant": "PropertyEditText.qml",
    "QUrl": "PropertyEditText.qml",
    "double": "PropertyEditText.qml",
    "float": "PropertyEditText.qml",
    "int": "PropertyEditText.qml",
    // Whole numbers, range-checked by the text editor.
    "uint": "PropertyEditText.qml",
    "qlonglong": "PropertyEditText.qml",
    "qulonglong": "PropertyEditText.qml",
    "QList<double>": "PropertyEditArray.qml",
    "QList<float>": "PropertyEditArray.qml",
    "QList<int>": "PropertyEditArray.qml",
    "QList<QString>": "PropertyEditArray.qml",
    "QStringList": "PropertyEditArray.qml",
    "bool": "PropertyEditBool.qml",
}

export function editorFile(record) {
    const hints = record.hints ?? {}
    const editType = typeof hints.editType === "string" && hints.editType !== ""
                   ? hints.editType : record.type
    if (byEditType[editType] !== undefined)
        return byEditType[editType]
    if (editType === "zel::Parameter*")
        return record.writable ? "PropertyEditObjectRef.qml" : "PropertyEditParameter.qml"
    if (editType === "zel::ObjectListModel*")
        return hints.embedded === true ? "PropertyEditObjectListModelEmbedded.qml"
                                       : "PropertyEditObjectListModel.qml"
    if (record.enumType)
        return "PropertyEditEnum.qml"
    if (editType.endsWith("*"))
        return record.writable && hints.subclasses === undefined
                ? "PropertyEditObjectRef.qml" : "PropertyEditObject.qml"
    return "PropertyEditBase.qml"
}
