#pragma once

#include <QColor>
#include <QFlags>
#include <QFont>
#include <QImage>
#include <QObject>
#include <QWidget>

#include <array>

// The state that is drawn.
enum TDrawType
{
    dtDisable = 0,
    dtDown = 1,
    dtOver = 2,
    dtUp = 3
};
enum TIMButtonType
{
    imtNormal = 0, // the picture is drawn as by an image control
    imtStretch = 1 // the picture is a nine-slice frame stretched to the button
};
enum TMode
{
    bmImage = 0,
    bmColor = 1
};
enum TRoundCorner
{
    rcTopLeft = 0x1,
    rcTopRight = 0x2,
    rcBottomLeft = 0x4,
    rcBottomRight = 0x8
};
Q_DECLARE_FLAGS(TRoundCorners, TRoundCorner)
Q_DECLARE_OPERATORS_FOR_FLAGS(TRoundCorners)

// A caption font with its colour.
struct TVqFont
{
    QFont Font;
    QColor Color = Qt::black;
};

// "맑은 고딕", 9 points, black.
TVqFont DefaultButtonFont();

// Where an image control draws a picture: its own size; the client size with
// stretch, or with proportional when the picture is larger than the client
// (keeping the aspect ratio); centred in the client when asked.
QRect ImageDestRect(QSize picture, QSize client, bool stretch, bool proportional, bool center);
// The picture as a nine-slice frame of the size: corner cells of 20 by 5 pixels
// unscaled, edges stretched along their length, the centre both ways.
QImage ComposeNineSlice(const QImage& picture, QSize size);
// A picture without an alpha channel loses the colour of its bottom-left pixel
// when transparent is set; pictures with alpha are drawn by their alpha.
QImage TransparentPicture(const QImage& picture, bool transparent);

// An image control: one picture, drawn at ImageDestRect.
class TImageCustom : public QWidget
{
    Q_OBJECT

public:
    explicit TImageCustom(QWidget* parent = nullptr);

    const QImage& Picture() const { return FPicture; }
    virtual void SetPicture(const QImage& picture);
    bool Stretch() const { return FStretch; }
    void SetStretch(bool value);
    bool Center() const { return FCenter; }
    void SetCenter(bool value);
    bool Proportional() const { return FProportional; }
    void SetProportional(bool value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void DrawPicture(QPainter& painter, const QImage& picture) const;

private:
    QImage FPicture;
    bool FStretch = false;
    bool FCenter = false;
    bool FProportional = false;
    bool FTransparent = false;
};

// The colours of one button state.
class TButtonObject : public QObject
{
    Q_OBJECT

public:
    explicit TButtonObject(quint32 color, QObject* parent = nullptr);

    QColor BorderColor() const { return FBorderColor; }
    void SetBorderColor(const QColor& value);
    QColor BgColor() const { return FBgColor; }
    void SetBgColor(const QColor& value);
    // Both colours at once (one change notice).
    void SetColors(quint32 color);
    void Assign(const TButtonObject& source);

Q_SIGNALS:
    void OnChange();

private:
    QColor FBorderColor;
    QColor FBgColor;
};

// The owner-drawn button: four states drawn from pictures or from colour sets,
// a caption, and toggling in a group of buttons of the same parent.
class TVqButton : public TImageCustom
{
    Q_OBJECT

public:
    explicit TVqButton(QWidget* parent = nullptr);

    // The up picture.
    void SetPicture(const QImage& picture) override;
    const QImage& PictureDown() const { return FPictureDown; }
    void SetPictureDown(const QImage& picture);
    const QImage& PictureOver() const { return FPictureOver; }
    void SetPictureOver(const QImage& picture);
    const QImage& PictureDisable() const { return FPictureDisable; }
    void SetPictureDisable(const QImage& picture);
    // Drops the button's own pictures. QImage is shared by value, so the pictures
    // given afterwards are the giver's without a deep copy.
    void ReleasePicture();

    const TVqFont& Font(TDrawType state) const { return FFonts[state]; }
    void SetFont(TDrawType state, const TVqFont& font);
    const TVqFont& FontUp() const { return Font(dtUp); }
    void SetFontUp(const TVqFont& font) { SetFont(dtUp, font); }
    const TVqFont& FontDown() const { return Font(dtDown); }
    void SetFontDown(const TVqFont& font) { SetFont(dtDown, font); }
    const TVqFont& FontOver() const { return Font(dtOver); }
    void SetFontOver(const TVqFont& font) { SetFont(dtOver, font); }
    const TVqFont& FontDisable() const { return Font(dtDisable); }
    void SetFontDisable(const TVqFont& font) { SetFont(dtDisable, font); }

    const QString& Caption() const { return FCaption; }
    void SetCaption(const QString& caption);
    Qt::Alignment Alignment() const { return FAlignment; }
    // Qt::AlignLeft, Qt::AlignRight or Qt::AlignHCenter.
    void SetAlignment(Qt::Alignment value);
    int TextXPos() const { return FTextXPos; }
    void SetTextXPos(int value);
    int TextYPos() const { return FTextYPos; }
    void SetTextYPos(int value);
    TIMButtonType ButtonType() const { return FButtonType; }
    void SetButtonType(TIMButtonType value);
    TMode Mode() const { return FMode; }
    void SetMode(TMode value);

    TButtonObject& ButtonUp() const { return *FButtonUp; }
    TButtonObject& ButtonOver() const { return *FButtonOver; }
    TButtonObject& ButtonDown() const { return *FButtonDown; }
    TButtonObject& ButtonDisable() const { return *FButtonDisable; }
    int RoundRadius() const { return FRoundRadius; }
    void SetRoundRadius(int value);
    TRoundCorners RoundCorners() const { return FRoundCorners; }
    void SetRoundCorners(TRoundCorners value);
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int value) { FBorderWidth = value; }

    int GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int value);
    bool Down() const { return FDown; }
    void SetDown(bool value);
    bool AllowAllUp() const { return FAllowAllUp; }
    void SetAllowAllUp(bool value);
    int ModalResult() const { return FModalResult; }
    void SetModalResult(int value) { FModalResult = value; }

    TDrawType DrawType() const { return FDrawType; }
    // Writes ModalResult into the dialog the button sits in; fires OnClick for a
    // plain push button (grouped buttons fire it at the press).
    void Click();
    // Resets the hover state as if the mouse had left.
    void MouseLeave();

Q_SIGNALS:
    void OnClick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool HasArt(const QImage& picture) const;
    const TVqFont& SelectStatePicture();
    void DrawImageFace(QPainter& painter);
    void DrawColorFace(QPainter& painter);
    void DrawCaption(QPainter& painter, const TVqFont& font);
    TButtonObject& ColorSet() const;
    void SetDrawType(TDrawType state);
    void NotifyGroup();
    void ButtonPressed(int groupIndex, const TVqButton& sender);

    Qt::Alignment FAlignment = Qt::AlignHCenter;
    TDrawType FDrawType = dtUp;
    QImage FDrawPicture;
    QImage FPictureDisable;
    QImage FPictureDown;
    QImage FPictureOver;
    std::array<TVqFont, 4> FFonts;
    TMode FMode = bmImage;
    TButtonObject* FButtonUp;
    TButtonObject* FButtonOver;
    TButtonObject* FButtonDown;
    TButtonObject* FButtonDisable;
    int FRoundRadius = 10;
    int FBorderWidth = 1;
    TRoundCorners FRoundCorners = rcTopLeft | rcTopRight | rcBottomLeft | rcBottomRight;
    int FTextYPos = -1;
    int FTextXPos = -1;
    TIMButtonType FButtonType = imtNormal;
    int FModalResult = 0;
    int FGroupIndex = 0;
    bool FDown = false;
    bool FAllowAllUp = false;
    QString FCaption;
};

// A flat button of one colour ($BBGGRR) with its caption in bold 13 px, grey
// when disabled, the pointing hand over it.
TVqButton* NewColorButton(QWidget* parent, const char* name, const QString& caption, quint32 faceColor,
                          const QColor& textColor);
