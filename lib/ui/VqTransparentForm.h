#pragma once

#include <QImage>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QRegion>

#include <memory>
#include <optional>

class QWidget;

enum TEzTransparentFormMode
{
    tfmWindowRegion = 0,             // shape: pixels that differ from the mask's top-left pixel
    tfmWindowRegionAlphaChannel = 1, // shape: pixels whose alpha is not 0
    tfmLayeredWindow = 2             // translucent window painted from the mask, alpha included
};

// The kept pixels of a mask as one region: every run of kept pixels in a row
// becomes a rectangle one pixel high. The colour mode drops the pixels of the
// top-left pixel's colour, the other modes the pixels with alpha 0.
QRegion RegionFromMask(const QImage& mask, TEzTransparentFormMode mode);

// Lets a press on the watched widgets drag their window, as on a title bar: the
// window system moves it where it can, else the window follows the mouse.
class TWindowMover : public QObject
{
public:
    explicit TWindowMover(QWidget* window, QObject* parent = nullptr);
    void Watch(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* FWindow;
    std::optional<QPoint> FGrabOffset;
};

// Gives its form the shape or the translucency of a mask picture. The layered
// mode makes the form a frameless translucent window that paints the mask under
// its own controls, so the controls stay on the form.
class TVqTransparentForm : public QObject
{
    Q_OBJECT

public:
    // Shapes the owner's top-level window; the component is a child of the owner.
    explicit TVqTransparentForm(QWidget* owner);
    ~TVqTransparentForm() override;

    const QImage& Mask() const { return FMask; }
    void SetMask(const QImage& mask);
    QLabel* MaskFromImage() const { return FMaskFromImage; }
    // Copies the label's picture into the mask without applying it.
    void SetMaskFromImage(QLabel* image);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool value);
    bool Active() const { return FActive; }
    void SetActive(bool value);
    TEzTransparentFormMode Mode() const { return FMode; }
    void SetMode(TEzTransparentFormMode value);
    bool MovableForm() const { return FMovableForm; }
    void SetMovableForm(bool value);
    int LayeredAlphaValue() const { return FLayeredAlphaValue; }
    // Clamped to 0..255.
    void SetLayeredAlphaValue(int value);
    QWidget* Form() const { return FComponentOwner; }

    // Takes MaskFromImage's picture (when it has one) and applies the shaping.
    void Update();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Apply();
    void Undo();
    void ApplyLayered();
    void CopyMaskFromImage();
    void UpdateMover();

    QImage FMask;
    QPointer<QWidget> FComponentOwner;
    bool FOwnerDestroyed = false;
    bool FAutoSize = false;
    bool FActive = false;
    TEzTransparentFormMode FMode = tfmWindowRegion;
    bool FMovableForm = false;
    int FLayeredAlphaValue = 255;
    QPointer<QLabel> FMaskFromImage;
    Qt::WindowFlags FOrgWindowFlags;
    bool FOrgTranslucent = false;
    std::unique_ptr<TWindowMover> FMover;
};
