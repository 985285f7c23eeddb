#pragma once

#include "app_dashboard_export.h"

#include "app/dashboard/tile.h"

// A static text label: text in a colour, font, size and alignment, wrapped inside the tile. The
// alignments are layout, not edits: they are not recorded, and any integer is kept as given.
// Colours are texts as for every tile. No title bar. GUI thread only.
class APP_DASHBOARD_EXPORT TileText : public Tile
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Complex constructor, use JsonContext instead")
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QString color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(bool relativeTextSize READ relativeTextSize WRITE setRelativeTextSize NOTIFY
                   relativeTextSizeChanged)
    Q_PROPERTY(int textSize READ textSize WRITE setTextSize NOTIFY textSizeChanged)
    Q_PROPERTY(HAlignment horizontalAlignment READ horizontalAlignment WRITE
                   setHorizontalAlignment NOTIFY horizontalAlignmentChanged)
    Q_PROPERTY(VAlignment verticalAlignment READ verticalAlignment WRITE setVerticalAlignment
                   NOTIFY verticalAlignmentChanged)
    Q_PROPERTY(QString fontFamily READ fontFamily WRITE setFontFamily NOTIFY fontFamilyChanged)
    Q_PROPERTY(bool bold READ bold WRITE setBold NOTIFY boldChanged)

public:
    // The values of Qt's alignment flags, so that views hand them to text items unchanged.
    enum HAlignment { AlignLeft = 1, AlignRight = 2, AlignHCenter = 4, AlignJustify = 8 };
    Q_ENUM(HAlignment)
    enum VAlignment { AlignTop = 32, AlignBottom = 64, AlignVCenter = 128 };
    Q_ENUM(VAlignment)

    static constexpr int MinimumTextSize = 8;

    Q_INVOKABLE TileText(QObject *parent, zel::ZelHistory *history, zel::Context *context);
    ~TileText() override;

    QString text() const { return m_text; }
    void setText(const QString &text);
    QString color() const { return m_color; }
    void setColor(const QString &color);
    QString fontFamily() const { return m_fontFamily; }
    void setFontFamily(const QString &fontFamily);
    bool relativeTextSize() const { return m_relativeTextSize; }
    void setRelativeTextSize(bool relativeTextSize);
    int textSize() const { return m_textSize; }
    // Raised to MinimumTextSize after the comparison with the current size.
    void setTextSize(int textSize);
    bool bold() const { return m_bold; }
    void setBold(bool bold);
    HAlignment horizontalAlignment() const { return m_horizontalAlignment; }
    void setHorizontalAlignment(HAlignment alignment);
    VAlignment verticalAlignment() const { return m_verticalAlignment; }
    void setVerticalAlignment(VAlignment alignment);

    QJsonValue toJson(zel::JsonContext *context) override;
    void fromJson(const QJsonValue &json, zel::JsonContext *context) override;

signals:
    void colorChanged();
    void textChanged();
    void textSizeChanged();
    void relativeTextSizeChanged();
    void horizontalAlignmentChanged();
    void verticalAlignmentChanged();
    void fontFamilyChanged();
    void boldChanged();

private:
    QString m_text = QStringLiteral("Label");
    QString m_color = QStringLiteral("Regular Text");
    QString m_fontFamily;
    bool m_relativeTextSize = false;
    int m_textSize = 14;
    bool m_bold = false;
    HAlignment m_horizontalAlignment = AlignLeft;
    VAlignment m_verticalAlignment = AlignTop;
};
