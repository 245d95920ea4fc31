/*
 * Draws an image control and a push button built on it, whose face comes either from pictures or
 * from sets of colours. Mouse, enable and group events pick one of four draw states through
 * SetDrawType, which repaints at once; paintEvent then turns that state into a picture or colour
 * set and a font. The draw state is kept apart from the held-down flag, so a grouped button can
 * stay down after the mouse has gone. Buttons with the same parent and group index find each other
 * through the parent's children and need no group object.
 */
#include "VqButton.h"

#include "VqGDIUtil.h"
#include "untUiFonts.h"

#include <QDialog>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace {

constexpr int SliceWidth = 20;
constexpr int SliceHeight = 5;
// The low byte is red: ColorToARGB turns 0xD27764 into red 0x64, green 0x77, blue 0xD2.
constexpr quint32 DefaultFaceColor = 0xD27764;
constexpr quint32 DefaultDisableColor = 0xD6D7D9;

// Cell edges along one axis: the corner cell, the stretched middle, the corner cell.
std::array<int, 4> SliceEdges(int length, int corner)
{
    // A length of 105 with a corner of 20 gives 0, 20, 85, 105. A length of 30 gives 0, 20, 10,
    // 30: the middle cell runs backwards, which ComposeNineSlice skips as empty, and the two
    // corner cells overlap.
    return {0, corner, length - corner, length};
}

// A plain rectangular outline of the width along the inside of the rectangle,
// filled band by band: exact pixels, where a stroked corner would be blended.
void FillFrameBand(QPainter& painter, const QRect& rect, int width, const QColor& color)
{
    // When the width uses up the whole rectangle, the inner one is empty and the band covers
    // everything. A width of 0 leaves no band.
    const QRegion band = QRegion(rect) - QRegion(rect.adjusted(width, width, -width, -width));
    for (const QRect& part : band)
        painter.fillRect(part, color);
}

} // namespace

TVqFont DefaultButtonFont()
{
    return {QFont(KoreanFontFamily(), 9), Qt::black};
}

// Proportional alone only shrinks; together with stretch it also enlarges a small picture. A 200
// by 100 picture in a 105 by 105 client, proportional and centred, gets width 105, height
// qRound(52.5) = 53 and top (105 - 53) / 2 = 26.
QRect ImageDestRect(QSize picture, QSize client, bool stretch, bool proportional, bool center)
{
    int width = picture.width();
    int height = picture.height();
    const int clientWidth = client.width();
    const int clientHeight = client.height();
    if (stretch || (proportional && (width > clientWidth || height > clientHeight))) {
        // A picture with a zero side has no usable ratio, so it takes the client size below and
        // the division is never reached with zero.
        if (proportional && width > 0 && height > 0) {
            const double aspect = double(width) / height;
            // The longer side is fitted first, and if the other side then overflows, the fit is
            // redone from that one. A 100 by 200 picture in a 50 by 300 client first becomes 150
            // by 300, then 50 by 100.
            if (width > height) {
                width = clientWidth;
                height = qRound(clientWidth / aspect);
                if (height > clientHeight) {
                    height = clientHeight;
                    width = qRound(clientHeight * aspect);
                }
            } else {
                height = clientHeight;
                width = qRound(clientHeight * aspect);
                if (width > clientWidth) {
                    width = clientWidth;
                    height = qRound(clientWidth / aspect);
                }
            }
        } else {
            width = clientWidth;
            height = clientHeight;
        }
    }
    QRect rect(0, 0, width, height);
    // An unscaled picture larger than the client gets a negative offset, so it is cropped about
    // equally on both sides.
    if (center)
        rect.moveTo((clientWidth - width) / 2, (clientHeight - height) / 2);
    return rect;
}

QImage ComposeNineSlice(const QImage& picture, QSize size)
{
    QImage result(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared first; a null picture therefore yields
    // a fully transparent frame.
    result.fill(Qt::transparent);
    if (picture.isNull() || size.isEmpty())
        return result;
    const auto sourceX = SliceEdges(picture.width(), SliceWidth);
    const auto sourceY = SliceEdges(picture.height(), SliceHeight);
    const auto targetX = SliceEdges(size.width(), SliceWidth);
    const auto targetY = SliceEdges(size.height(), SliceHeight);
    QPainter painter(&result);
    // Source mode copies alpha along with colour, so where corner cells overlap on a small target
    // the later cell replaces the earlier one instead of blending with it.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            // QRect built from two points includes both of them, hence the - 1 on the far edge.
            // Without it neighbouring cells would share a row or column.
            const QRect source(QPoint(sourceX[column], sourceY[row]),
                               QPoint(sourceX[column + 1] - 1, sourceY[row + 1] - 1));
            const QRect target(QPoint(targetX[column], targetY[row]),
                               QPoint(targetX[column + 1] - 1, targetY[row + 1] - 1));
            if (!source.isEmpty() && !target.isEmpty())
                painter.drawImage(target, picture, source);
        }
    }
    return result;
}

QImage TransparentPicture(const QImage& picture, bool transparent)
{
    if (!transparent || picture.isNull() || picture.hasAlphaChannel())
        return picture;
    QImage result = picture.convertToFormat(QImage::Format_ARGB32);
    // The key is read before the loop, since the loop clears this very pixel. The conversion made
    // every pixel opaque, so comparing whole values compares colours; only exact matches vanish
    // and near shades stay.
    const QRgb key = result.pixel(0, result.height() - 1);
    for (int y = 0; y < result.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            if (line[x] == key)
                line[x] = 0;
        }
    }
    return result;
}

TImageCustom::TImageCustom(QWidget* parent) : QWidget(parent)
{
    resize(105, 105);
}

void TImageCustom::SetPicture(const QImage& picture)
{
    FPicture = picture;
    update();
}

void TImageCustom::SetStretch(bool value)
{
    FStretch = value;
    update();
}

void TImageCustom::SetCenter(bool value)
{
    FCenter = value;
    update();
}

void TImageCustom::SetProportional(bool value)
{
    FProportional = value;
    update();
}

void TImageCustom::SetTransparent(bool value)
{
    FTransparent = value;
    update();
}

void TImageCustom::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    DrawPicture(painter, FPicture);
}

void TImageCustom::DrawPicture(QPainter& painter, const QImage& picture) const
{
    // A null picture must stop here, because ImageDestRect with stretch would still return a full
    // client rectangle for it.
    if (picture.isNull())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(ImageDestRect(picture.size(), size(), FStretch, FProportional, FCenter),
                      TransparentPicture(picture, FTransparent));
}

// FBgColor copies FBorderColor, which works because FBorderColor is declared first in the class
// and so is initialised first.
TButtonObject::TButtonObject(quint32 color, QObject* parent)
    : QObject(parent), FBorderColor(ColorToARGB(color)), FBgColor(FBorderColor)
{
}

void TButtonObject::SetBorderColor(const QColor& value)
{
    FBorderColor = value;
    Q_EMIT OnChange();
}

void TButtonObject::SetBgColor(const QColor& value)
{
    FBgColor = value;
    Q_EMIT OnChange();
}

// Both fields are set before the one signal, so a listener never sees a half-changed pair.
void TButtonObject::SetColors(quint32 color)
{
    FBorderColor = FBgColor = QColor(ColorToARGB(color));
    Q_EMIT OnChange();
}

void TButtonObject::Assign(const TButtonObject& source)
{
    FBorderColor = source.FBorderColor;
    FBgColor = source.FBgColor;
    Q_EMIT OnChange();
}

// The colour sets are children of the button, which deletes them. Their OnChange is wired to
// update(), so a caller who edits a set through ButtonUp() and the like need not ask for a
// repaint.
TVqButton::TVqButton(QWidget* parent)
    : TImageCustom(parent), FButtonUp(new TButtonObject(DefaultFaceColor, this)),
      FButtonOver(new TButtonObject(DefaultFaceColor, this)),
      FButtonDown(new TButtonObject(DefaultFaceColor, this)),
      FButtonDisable(new TButtonObject(DefaultDisableColor, this))
{
    FFonts.fill(DefaultButtonFont());
    for (TButtonObject* colors : {FButtonUp, FButtonOver, FButtonDown, FButtonDisable})
        connect(colors, &TButtonObject::OnChange, this, qOverload<>(&QWidget::update));
    resize(105, 25);
}

// FDrawPicture holds the face used by the last paint and is the fallback for states without a
// picture, so it is replaced together with the up picture.
void TVqButton::SetPicture(const QImage& picture)
{
    FDrawPicture = picture;
    TImageCustom::SetPicture(picture);
}

void TVqButton::SetPictureDown(const QImage& picture)
{
    FPictureDown = picture;
}

void TVqButton::SetPictureOver(const QImage& picture)
{
    FPictureOver = picture;
}

void TVqButton::SetPictureDisable(const QImage& picture)
{
    FPictureDisable = picture;
    if (FDrawType == dtDisable)
        update();
}

// The base setter is called directly, so FDrawPicture keeps its image. Outside the down state an
// image-mode button goes on showing its last face until the next SetPicture.
void TVqButton::ReleasePicture()
{
    FPictureDown = FPictureOver = FPictureDisable = QImage();
    TImageCustom::SetPicture(QImage());
}

void TVqButton::SetFont(TDrawType state, const TVqFont& font)
{
    FFonts[state] = font;
    update();
}

void TVqButton::SetCaption(const QString& caption)
{
    if (caption == FCaption)
        return;
    FCaption = caption;
    update();
}

void TVqButton::SetAlignment(Qt::Alignment value)
{
    FAlignment = value;
    update();
}

// A negative value gives the caption the full width again; DrawCaption tests for >= 0.
void TVqButton::SetTextXPos(int value)
{
    FTextXPos = value;
    update();
}

void TVqButton::SetTextYPos(int value)
{
    FTextYPos = value;
    update();
}

void TVqButton::SetButtonType(TIMButtonType value)
{
    FButtonType = value;
    update();
}

void TVqButton::SetMode(TMode value)
{
    FMode = value;
    update();
}

void TVqButton::SetRoundRadius(int value)
{
    FRoundRadius = value;
    update();
}

void TVqButton::SetRoundCorners(TRoundCorners value)
{
    FRoundCorners = value;
    update();
}

// Index 0 means no group, and such a button can't be held down. For another index the new siblings
// take over this button's FAllowAllUp, and a held one pops up if this button is down too.
void TVqButton::SetGroupIndex(int value)
{
    if (value == FGroupIndex)
        return;
    FGroupIndex = value;
    if (FGroupIndex == 0)
        FDown = false;
    NotifyGroup();
}

void TVqButton::SetDown(bool value)
{
    if (FGroupIndex == 0)
        value = false;
    // With FAllowAllUp off, a held button can't be released from here. It comes up when a sibling
    // goes down, through ButtonPressed, which writes FDown itself.
    if (value == FDown || (FDown && !FAllowAllUp))
        return;
    FDown = value;
    if (FDown && HasArt(FPictureDown))
        SetDrawType(dtDown);
    else if (!FDown && HasArt(Picture()))
        SetDrawType(dtUp);
    // The group is told after FDown is set, since the siblings read it from the sender to decide
    // whether to release.
    if (FDown)
        NotifyGroup();
}

void TVqButton::SetAllowAllUp(bool value)
{
    if (value == FAllowAllUp)
        return;
    FAllowAllUp = value;
    NotifyGroup();
}

// The dialog result is settled before OnClick is emitted, so a handler finds it already written,
// and after done() the dialog is already hidden. A button with result 0 also writes its 0 through
// setResult.
void TVqButton::Click()
{
    if (auto* dialog = qobject_cast<QDialog*>(window())) {
        // A dialog in its modal loop ends with a non-zero result, as a modal form does.
        if (dialog->isModal() && FModalResult != 0)
            dialog->done(FModalResult);
        else
            dialog->setResult(FModalResult);
    }
    if (FGroupIndex == 0)
        Q_EMIT OnClick();
}

void TVqButton::MouseLeave()
{
    if (!isEnabled() || FDrawType == dtUp)
        return;
    // A held group button falls back to its down look, others to up.
    SetDrawType(FGroupIndex > 0 && FDown ? dtDown : dtUp);
}

void TVqButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        if (!isEnabled())
            SetDrawType(dtDisable);
        else if (HasArt(Picture()))
            SetDrawType(FGroupIndex > 0 && FDown ? dtDown : dtUp);
    }
    TImageCustom::changeEvent(event);
}

void TVqButton::enterEvent(QEnterEvent* event)
{
    TImageCustom::enterEvent(event);
    // Hover is for ungrouped buttons, so members of a group keep showing which one is held. Image
    // mode also needs an over picture.
    if (isEnabled() && FDrawType != dtOver && FGroupIndex <= 0 && HasArt(FPictureOver))
        SetDrawType(dtOver);
}

void TVqButton::leaveEvent(QEvent* event)
{
    TImageCustom::leaveEvent(event);
    MouseLeave();
}

void TVqButton::mousePressEvent(QMouseEvent* event)
{
    TImageCustom::mousePressEvent(event);
    // With FAllowAllUp off, a button already drawn down ignores the press, so pressing the held
    // member of a group neither fires OnClick again nor releases it.
    if (event->button() != Qt::LeftButton || !isEnabled() || (!FAllowAllUp && FDrawType == dtDown))
        return;
    // An ungrouped button only changes its look here; its click waits for the release.
    if (FGroupIndex == 0) {
        FDown = true;
        SetDrawType(dtDown);
        return;
    }
    // An OnClick handler may delete the button, and the guard then stops any further use of this.
    // The signal goes out before the toggle, so the handler still sees Down() as false, and it
    // isn't sent for the press that releases a held button.
    const QPointer<TVqButton> guard(this);
    if (!FDown)
        Q_EMIT OnClick();
    if (!guard)
        return;
    // FDown is read afresh, so the toggle starts from whatever the handler left.
    SetDown(!FDown);
    if (HasArt(Picture()) && FAllowAllUp && !FDown)
        SetDrawType(dtUp);
}

void TVqButton::mouseReleaseEvent(QMouseEvent* event)
{
    TImageCustom::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QPointer<TVqButton> guard(this);
    // Letting go outside the button cancels the click, yet the pressed look is still reset below.
    if (rect().contains(event->position().toPoint()))
        Click();
    // The handler may have deleted or disabled the button, and a disabled look must not be
    // overwritten with up.
    if (guard && isEnabled() && FDrawType != dtDisable && FGroupIndex == 0) {
        FDown = false;
        SetDrawType(dtUp);
    }
}

bool TVqButton::HasArt(const QImage& picture) const
{
    // Colour mode can draw every state without a picture.
    return FMode == bmColor || !picture.isNull();
}

// Updates FDrawPicture for the state and returns its font. Down without a picture falls back to
// the up picture, while disabled and over keep the face last drawn. FFonts is indexed by the enum
// value, so TDrawType must stay within 0 to 3.
const TVqFont& TVqButton::SelectStatePicture()
{
    switch (FDrawType) {
    case dtDisable:
        if (!FPictureDisable.isNull())
            FDrawPicture = FPictureDisable;
        break;
    case dtDown:
        FDrawPicture = FPictureDown.isNull() ? Picture() : FPictureDown;
        break;
    case dtOver:
        if (!FPictureOver.isNull())
            FDrawPicture = FPictureOver;
        break;
    case dtUp:
        if (!Picture().isNull())
            FDrawPicture = Picture();
        break;
    }
    return FFonts[FDrawType];
}

void TVqButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const TVqFont& stateFont = SelectStatePicture();
    if (FMode == bmImage) {
        DrawImageFace(painter);
        DrawCaption(painter, stateFont);
    } else {
        DrawColorFace(painter);
        // The same test as in ColorSet, so the caption font and the face agree on when the button
        // counts as down.
        DrawCaption(painter, FDown && isEnabled() ? FontDown() : stateFont);
    }
}

void TVqButton::DrawImageFace(QPainter& painter)
{
    if (FDrawPicture.isNull())
        return;
    if (FButtonType == imtNormal) {
        DrawPicture(painter, FDrawPicture);
        return;
    }
    QImage frame = ComposeNineSlice(FDrawPicture, size());
    // The composed frame has an alpha channel, which TransparentPicture would return untouched.
    // Dropping the alpha first lets it key out the bottom-left colour.
    if (!FDrawPicture.hasAlphaChannel())
        frame = TransparentPicture(frame.convertToFormat(QImage::Format_RGB32), Transparent());
    painter.drawImage(0, 0, frame);
}

TButtonObject& TVqButton::ColorSet() const
{
    // The held flag outranks the draw state, so an enabled button that is down keeps its down
    // colours whatever state is set.
    if (FDown && isEnabled())
        return *FButtonDown;
    switch (FDrawType) {
    case dtDisable:
        return *FButtonDisable;
    case dtDown:
        return *FButtonDown;
    case dtOver:
        return *FButtonOver;
    case dtUp:
        break;
    }
    return *FButtonUp;
}

void TVqButton::DrawColorFace(QPainter& painter)
{
    const TButtonObject& colors = ColorSet();
    const auto radius = [this](TRoundCorner corner) {
        return FRoundCorners.testFlag(corner) ? FRoundRadius : 0;
    };
    const TCornerRadii radii{radius(rcTopLeft), radius(rcTopRight), radius(rcBottomRight),
                             radius(rcBottomLeft)};
    painter.setRenderHint(QPainter::Antialiasing);
    if (colors.BorderColor() == colors.BgColor()) {
        painter.fillPath(RoundRectPath(rect(), radii), colors.BgColor());
        return;
    }
    // The pen is centred on the shape, so the shape sits half the border width
    // inside: the outline's outer edge is the control's edge.
    const int inset = FBorderWidth / 2;
    const int odd = FBorderWidth % 2;
    // With a border of 3 on a 105 wide button, inset and odd are 1, so the shape runs from 1 to
    // 103. The half-pixel shift makes that 1.5 to 103.5, and a pen reaching 1.5 to each side
    // covers exactly 0 to 105.
    const QRect shape = rect().adjusted(inset, inset, -inset - odd, -inset - odd);
    painter.save();
    if (odd)
        painter.translate(0.5, 0.5);
    // RoundRectPath trims corners slightly even for radius 0, so a fully square face is filled as
    // a rectangle.
    const bool rounded = radii.TopLeft || radii.TopRight || radii.BottomRight || radii.BottomLeft;
    if (rounded)
        painter.fillPath(RoundRectPath(shape, radii), colors.BgColor());
    else
        painter.fillRect(QRectF(shape), colors.BgColor());
    if (radii.TopLeft) {
        painter.setPen(QPen(colors.BorderColor(), FBorderWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(RoundRectPath(shape, radii));
    }
    // The half-pixel shift must be gone before FillFrameBand, which works in whole pixels from the
    // control's edge.
    painter.restore();
    if (!radii.TopLeft)
        FillFrameBand(painter, rect(), FBorderWidth, colors.BorderColor());
}

void TVqButton::DrawCaption(QPainter& painter, const TVqFont& font)
{
    if (FCaption.isEmpty())
        return;
    // Moving the top or left keeps the opposite edge, so the caption is aligned in what remains:
    // centred with FTextXPos 20 on a 105 wide button, its middle is near 62.
    QRect area = rect();
    if (FTextYPos >= 0)
        area.setTop(FTextYPos);
    if (FTextXPos >= 0)
        area.setLeft(FTextXPos);
    const Qt::Alignment vertical = FTextYPos >= 0 ? Qt::AlignTop : Qt::AlignVCenter;
    painter.setFont(font.Font);
    painter.setPen(font.Color);
    // An ampersand in the caption underlines the next character; a literal one must be doubled.
    painter.drawText(area, int(FAlignment | vertical) | Qt::TextSingleLine | Qt::TextShowMnemonic, FCaption);
}

void TVqButton::SetDrawType(TDrawType state)
{
    FDrawType = state;
    // repaint() paints before returning, so the new look shows even if the caller then stays busy.
    // For the same reason this must not be called while painting.
    repaint();
}

void TVqButton::NotifyGroup()
{
    if (FGroupIndex == 0 || !parentWidget())
        return;
    // Only direct children of the same parent count, so an index can be reused under another
    // parent. The list includes this button, which ButtonPressed skips.
    const auto siblings = parentWidget()->findChildren<TVqButton*>(Qt::FindDirectChildrenOnly);
    for (TVqButton* button : siblings)
        button->ButtonPressed(FGroupIndex, *this);
}

void TVqButton::ButtonPressed(int groupIndex, const TVqButton& sender)
{
    // Buttons with a negative index never react to others.
    if (FGroupIndex < 0 || FGroupIndex != groupIndex || &sender == this)
        return;
    if (sender.FDown && FDown) {
        // FDown is written directly because SetDown would refuse to release while FAllowAllUp is
        // off. Nothing is passed on from here, so one notice can't echo round the group.
        FDown = false;
        SetDrawType(dtUp);
    }
    FAllowAllUp = sender.FAllowAllUp;
}

// Up, over and down share one face colour, so only the disabled state looks different. The parent
// owns the button; without one, the caller does.
TVqButton* NewColorButton(QWidget* parent, const char* name, const QString& caption, quint32 faceColor,
                          const QColor& textColor)
{
    auto* button = new TVqButton(parent);
    button->setObjectName(QLatin1String(name));
    button->SetMode(bmColor);
    button->SetRoundRadius(0);
    for (TButtonObject* colors : {&button->ButtonUp(), &button->ButtonOver(), &button->ButtonDown()})
        colors->SetColors(faceColor);
    button->ButtonDisable().SetColors(0xCFCFCF);
    for (TDrawType state : {dtDisable, dtDown, dtOver, dtUp})
        button->SetFont(state, {KoreanFont(13, true), state == dtDisable ? QColor(Qt::white) : textColor});
    button->SetCaption(caption);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}
