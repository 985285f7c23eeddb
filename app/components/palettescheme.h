#pragma once

#include "app_components_export.h"

#include <QObject>
#include <QPalette>
#include <QtQml/qqml.h>

// Whether the application's palette is dark, for icons, fields and windows that pick colours
// to match. Qt 6.4 has no colour-scheme API (Application.styleHints.colorScheme reads
// undefined), so the scheme follows the palette's window colour: dark below half lightness.
// `dark` follows every change of the application palette. GUI thread only.
class APP_COMPONENTS_EXPORT PaletteScheme : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool dark READ isDark NOTIFY darkChanged FINAL)
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit PaletteScheme(QObject *parent = nullptr);

    static bool isDark(const QPalette &palette);
    bool isDark() const { return m_dark; }

signals:
    void darkChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void update();

    bool m_dark = false;
};
