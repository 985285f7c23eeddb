// The row of a filter of a filter chain: the device row, the filter's object name always shown.
ListDelegateEditDevice {
    showObjectName: true
}
