#pragma once

#include <QString>
#include <QWidget>

class QPixmap;
class QTimer;

// The brand colour of filled buttons, and the grey of the others ($BBGGRR).
inline constexpr quint32 BrandColor = 0x825846;
inline constexpr quint32 GreyButtonColor = 0xDDDDDD;

// The picture under data/skin/default/ at the size, or a null pixmap.
QPixmap SkinPixmap(const QString& name, int width, int height);

// The turning dots shown while something loads; they turn only while visible.
class TLoadingAnimation : public QWidget
{
public:
    static constexpr int Size = 40;

    explicit TLoadingAnimation(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer* FTimer;
    int FStep = 0;
};
