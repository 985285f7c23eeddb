/*
 * Joins an element to the flow-path passes of its page's FlowSheet at construction, and supplies
 * the selection flag and the do-nothing defaults that subclasses override.
 */
#include "app/flowsheet/sheetspaceelement.h"

#include "app/flowsheet/flowsheet.h"
#include "app/flowsheet/sheetspace.h"

SheetSpaceElement::SheetSpaceElement(QObject *parent, zel::ZelHistory *history)
    : zel::ZelObject(parent, history)
{
    // Looked up only once: an element given another parent later keeps these connections, while
    // sheetSpace() follows the new parent.
    if (auto *page = qobject_cast<SheetSpace *>(parent)) {
        if (FlowSheet *flowSheet = page->flowSheet()) {
            connect(flowSheet, &FlowSheet::resetFlowPath, this, &SheetSpaceElement::resetFlow);
            connect(flowSheet, &FlowSheet::flowPathFinished, this, &SheetSpaceElement::finishFlow);
        }
    }
}

SheetSpaceElement::~SheetSpaceElement() = default;

void SheetSpaceElement::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    emit selectedChanged();
}

SheetSpace *SheetSpaceElement::sheetSpace() const
{
    return qobject_cast<SheetSpace *>(parent());
}

// The record stays untouched, so for such an element contains() is false and location() gives (0,
// 0).
void SheetSpaceElement::recordLocation(LocationRecord &) { }

void SheetSpaceElement::startFlow() { }
