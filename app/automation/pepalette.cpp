/*
 * Fills the constant colours from 0xRRGGBB literals; fromRgb() ignores the alpha byte, so all are
 * opaque.
 */
#include "pepalette.h"

PePalette::PePalette(QObject *parent)
    : QObject(parent)
    , m_flowControl(QColor::fromRgb(0x0000f0))
    , m_start(QColor::fromRgb(0x00a000))
    , m_stop(QColor::fromRgb(0xa00000))
    , m_wait(QColor::fromRgb(0x00a0a0))
    , m_popup(QColor::fromRgb(0xf08000))
{
}

PePalette::~PePalette() = default;
