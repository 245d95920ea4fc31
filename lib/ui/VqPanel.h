#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>

enum TPanelMode
{
    pmStandard = 0,
    pmImage = 1,
    pmTransParent = 2,
    pmFlat = 3,
    pmRound = 4
};
enum TImageKind
{
    imStandard = 0,
    imStretch = 1,
    imTile = 2
};
enum TImageAlign
{
    iaTopLeft,
    iaTopCenter,
    iaTopRight,
    iaCenterLeft,
    iaCenterCenter,
    iaCenterRight,
    iaBottomLeft,
    iaBottomCenter,
    iaBottomRight
};

// Where an unscaled picture stands in a panel for an alignment.
QPoint PanelImagePosition(TImageAlign align, QSize panel, QSize picture);
// The tiles that cover a panel, row by row from (0, 0); the last row and
// column stop as soon as the panel is covered.
QList<QPoint> PanelTilePositions(QSize panel, QSize picture);

// The owner-drawn panel: standard, picture, see-through, flat or rounded.
class TVqPanel : public QWidget
{
    Q_OBJECT

public:
    explicit TVqPanel(QWidget* parent = nullptr);

    TPanelMode Mode() const { return fPanelMode; }
    void SetMode(TPanelMode value);
    TImageKind ImageKind() const { return fImageKind; }
    void SetImageKind(TImageKind value);
    TImageAlign ImageAlign() const { return fImageAlign; }
    void SetImageAlign(TImageAlign value);
    const QImage& Picture() const { return fPicture; }
    // Also switches the panel to pmImage.
    void SetPicture(const QImage& picture);
    QColor Color() const { return FColor; }
    void SetColor(const QColor& value);
    const QString& Caption() const { return FCaption; }
    void SetCaption(const QString& value);
    QColor BorderColor() const { return fBorderColor; }
    void SetBorderColor(const QColor& value);
    QColor RoundColor() const { return fRoundColor; }
    void SetRoundColor(const QColor& value);
    int RoundRadius() const { return fRoundRadius; }
    void SetRoundRadius(int value);
    bool RoundShadow() const { return fRoundShadow; }
    void SetRoundShadow(bool value);
    // 0 shows only the background owner, 255 paints nothing.
    int TransparentAlpha() const { return fTransparentAlpha; }
    void SetTransparentAlpha(int value);
    int TransparentBrightness() const { return fTransparentBrightness; }
    void SetTransparentBrightness(int value);
    // The widget whose background shows through; the parent when none.
    QWidget* BGOwner() const { return FBGOwner; }
    void SetBGOwner(QWidget* value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void PaintStandard(QPainter& painter) const;
    void PaintImage(QPainter& painter) const;
    void PaintTransparent(QPainter& painter) const;
    void PaintFlat(QPainter& painter) const;
    void PaintRound(QPainter& painter) const;

    TPanelMode fPanelMode = pmStandard;
    TImageKind fImageKind = imStandard;
    TImageAlign fImageAlign = iaTopLeft;
    QImage fPicture;
    QPointer<QWidget> FBGOwner;
    int fTransparentAlpha = 0;
    int fTransparentBrightness = 0;
    QColor fBorderColor{0xC8, 0xC8, 0xC8};
    QColor fRoundColor{0xFF, 0xFF, 0x00};
    int fRoundRadius = 10;
    bool fRoundShadow = false;
    QColor FColor{0xF0, 0xF0, 0xF0};
    QString FCaption;
};
