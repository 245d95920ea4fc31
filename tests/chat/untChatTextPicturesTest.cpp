/*
 * Compares text blitted from kept pictures with the same text drawn directly, pixel by pixel. A
 * test lays out cells, passes them with a counting drawer to TChatTextPictures::Draw, and reads
 * both the image and the number of real drawings, since correct pixels alone would not show that a
 * picture was reused. Labels are compared through widgets, and a canvas that is not raster must
 * get the drawing calls themselves.
 */
#include "untChatTextPictures.h"
#include "PaintRecorder.h"
#include "untChatList.h"
#include "untUiFonts.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Fills the test canvas and is also passed to Draw; the two must agree, or a picture could differ
// from the canvas around its glyphs.
constexpr QRgb Ground = qRgb(196, 223, 255);

TChatList cellsOf(const QString& text)
{
    const QFontMetrics metrics(KoreanFont(13));
    TChatList cells;
    int x = 0;
    for (const QChar c : text) {
        TChar& cell = cells.Add();
        cell.SetChar(c.unicode());
        const int width = metrics.horizontalAdvance(c);
        cell.SetRect(QRect(x, 0, width, metrics.height()));
        x += width;
    }
    return cells;
}

// Each cell as its own text, as the chat painter draws them.
struct TCellDrawer
{
    // Held by reference, so a test that alters its cells sees the change in the next drawing; the
    // list must outlive the drawer.
    const TChatList& Cells;
    int Calls = 0;

    void operator()(QPainter& canvas, QPoint origin)
    {
        ++Calls;
        for (const TChar& cell : Cells) {
            canvas.setPen(QColor::fromRgb(cell.Selected() ? qRgb(255, 255, 255) : qRgb(0, 0, 0)));
            if (cell.Selected())
                canvas.fillRect(cell.Rect().translated(origin), Qt::darkBlue);
            canvas.drawText(cell.Rect().translated(origin).bottomLeft() - QPoint(0, 3),
                            QString(QChar(cell.Char())));
        }
    }
};

QImage canvasImage()
{
    QImage image(200, 40, QImage::Format_ARGB32_Premultiplied);
    // 3780 dots per metre is about 96 dpi (3780 × 0.0254), fixed so that fonts sized in points do
    // not depend on the screen.
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    image.fill(QColor::fromRgb(Ground));
    return image;
}

QImage drawn(TChatTextPictures& pictures, const TChatList& cells, TCellDrawer& drawer, QPoint origin)
{
    QImage image = canvasImage();
    QPainter canvas(&image);
    canvas.setFont(KoreanFont(13));
    // The lambda reaches the drawer by reference, so calls are counted on the caller's object and
    // not on a copy.
    pictures.Draw(cells, canvas, origin, 0, Ground,
                  [&drawer](QPainter& target, QPoint at) { drawer(target, at); });
    return image;
}

} // namespace

TEST(ChatTextPictures, ABlittedTextLooksAsTheCellsDrawnOnTheCanvas)
{
    const TChatList cells = cellsOf(QStringLiteral("삼성전자 71,200원 OK"));
    TCellDrawer direct{cells};
    QImage expected = canvasImage();
    {
        QPainter canvas(&expected);
        canvas.setFont(KoreanFont(13));
        direct(canvas, QPoint(12, 9));
    }
    TChatTextPictures pictures;
    TCellDrawer drawer{cells};
    EXPECT_EQ(drawn(pictures, cells, drawer, QPoint(12, 9)), expected);
    // The second time and at another place, from the picture.
    QImage moved = canvasImage();
    {
        QPainter canvas(&moved);
        canvas.setFont(KoreanFont(13));
        direct(canvas, QPoint(30, 2));
    }
    EXPECT_EQ(drawn(pictures, cells, drawer, QPoint(30, 2)), moved);
    // One drawing served two positions, so the origin is no part of what identifies a picture.
    EXPECT_EQ(drawer.Calls, 1);
    EXPECT_EQ(pictures.Count(), 1);
}

TEST(ChatTextPictures, AnyChangeToTheCellsDrawsAgain)
{
    TChatList cells = cellsOf(QStringLiteral("배당주"));
    TChatTextPictures pictures;
    TCellDrawer drawer{cells};
    const QImage plain = drawn(pictures, cells, drawer, QPoint());
    cells[1].SetSelected(true);
    const QImage selected = drawn(pictures, cells, drawer, QPoint());
    EXPECT_NE(selected, plain);
    cells[1].SetSelected(false);
    // The drawer paints a link cell like a plain one, yet a new drawing is expected: a picture
    // depends on the cell's state, not on how it looks.
    cells[2].SetIsLink(true);
    drawn(pictures, cells, drawer, QPoint());
    cells[2].SetIsLink(false);
    cells[2].SetRect(cells[2].Rect().translated(1, 0));
    drawn(pictures, cells, drawer, QPoint());
    EXPECT_EQ(drawer.Calls, 4);
    // Back as it was: the first picture again.
    cells[2].SetRect(cells[2].Rect().translated(-1, 0));
    EXPECT_EQ(drawn(pictures, cells, drawer, QPoint()), plain);
    // Plain, selected, link and shifted made four drawings; the fifth request, with the first
    // state restored, adds none.
    EXPECT_EQ(drawer.Calls, 4);
}

TEST(ChatTextPictures, CanvasesOtherThanRasterGetTheCellsThemselves)
{
    const TChatList cells = cellsOf(QStringLiteral("ab"));
    TChatTextPictures pictures;
    TCellDrawer drawer{cells};
    for (int time = 0; time < 2; ++time) {
        // A fresh recorder each round, so the expected texts are those of one drawing; the second
        // round shows that nothing was kept.
        TPaintRecorder recorder;
        QPainter canvas(&recorder);
        pictures.Draw(cells, canvas, QPoint(), 0, Ground,
                      [&drawer](QPainter& target, QPoint at) { drawer(target, at); });
        canvas.end();
        EXPECT_EQ(recorder.Texts(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    }
    EXPECT_EQ(drawer.Calls, 2);
    EXPECT_EQ(pictures.Count(), 0);
}

namespace {

// A label painted by the pictures or straight onto a widget filled with one colour.
class LabelWidget : public QWidget
{
public:
    LabelWidget(TChatTextPictures* pictures, bool filled) : FPictures(pictures)
    {
        resize(120, 30);
        setAutoFillBackground(filled);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, QColor(204, 206, 214));
        setPalette(palette);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter canvas(this);
        canvas.setFont(KoreanFont(11));
        canvas.setPen(QColor(120, 120, 120));
        const QString text = QStringLiteral("오후 3:38");
        // DrawLabel takes the top of the text and drawText the baseline, so the ascent is added to
        // reach the same place. A null pointer selects the direct drawing used as reference.
        if (FPictures)
            FPictures->DrawLabel(canvas, QPoint(7, 5), text);
        else
            canvas.drawText(QPointF(7, 5 + canvas.fontMetrics().ascent()), text);
    }

private:
    TChatTextPictures* FPictures;
};

} // namespace

TEST(ChatTextPictures, LabelsOnAPlainWidgetLookAsDrawnAndAreKept)
{
    for (const bool filled : {true, false}) {
        SCOPED_TRACE(filled ? "filled" : "transparent");
        TChatTextPictures pictures;
        LabelWidget direct(nullptr, filled);
        LabelWidget kept(&pictures, filled);
        const QImage expected = direct.grab().toImage();
        EXPECT_EQ(kept.grab().toImage(), expected);
        EXPECT_EQ(kept.grab().toImage(), expected);
        // No picture is kept where the widget does not fill its own background, though the label
        // must still look the same.
        EXPECT_EQ(pictures.Count(), filled ? 1 : 0);
    }
}
