/*
 * Paints what a row shows for a link, either a preview card or a notice box. The card is composed
 * in an off-screen image with its own origin and then put on the row with rounded corners, while
 * the notice goes straight onto the row's canvas. Both take their place from the row's regions and
 * draw nothing when their box comes out empty.
 */
#include "untChatItemPainter.h"

#include "VqGDIUtil.h"
#include "untChatItem.h"

#include <QPainter>
#include <QPainterPath>

// The picture area and the file box: not painted yet, so those parts of a row stay empty.

void TChatItemPainter::DrawPictureArea(TCBChatItem& row, QPainter& canvas) {}

void TChatItemPainter::DrawFileBox(TCBChatItem& row, QPainter& canvas, bool own) {}

namespace {

constexpr int PreviewPictureWidth = 200;
constexpr int PreviewPictureHeight = 100;
constexpr int PreviewTextCut = 50;
constexpr int PreviewLineHeight = 15;
constexpr int CardRadius = 10;
constexpr QRgb CardBack = qRgb(250, 250, 250);
constexpr QRgb DescriptionText = qRgb(93, 93, 93);
constexpr QRgb AddressText = qRgb(169, 169, 169);

void drawPreviewLine(QPainter& canvas, const QString& text, int top, QRgb color)
{
    // The width comes from the paint device, so the canvas must belong to the card image; on a 300
    // px card the line runs from x 5 to the right edge.
    const QRect line(5, top, canvas.device()->width() - 5, PreviewLineHeight);
    canvas.setPen(QColor::fromRgb(color));
    // The cut to 50 characters comes first, so a longer text gets an ellipsis only when those 50
    // are still too wide.
    const QString shown =
        canvas.fontMetrics().elidedText(text.left(PreviewTextCut), Qt::ElideRight, line.width());
    canvas.drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

} // namespace

// The card: the page's picture on top when it named one (fetched once, blank
// until it comes), then the title, the description and the address.
void TChatItemPainter::DrawSitePreview(TCBChatItem& row, QPainter& canvas)
{
    const QRect box = row.Rects(ChatRegion::Preview);
    if (box.width() <= 0 || box.height() <= 0)
        return;
    const TChatSiteInfo& info = row.SiteInfo();
    QImage card(box.size(), QImage::Format_ARGB32_Premultiplied);
    card.fill(QColor::fromRgb(CardBack));
    QPainter painter(&card);
    int textTop = 0;
    if (!info.ImageURL.isEmpty()) {
        // Room is kept before the picture comes, so the title stays at 110 and does not jump there
        // from 10.
        textTop = PreviewPictureHeight;
        if (!row.SitePictureAsked() && FContext.FetchSitePicture) {
            // Marked before the call, so a repaint during the fetch or after a failed one does not
            // ask again.
            row.SetSitePictureAsked();
            FContext.FetchSitePicture(row);
        }
        const QImage& picture = row.SitePicture();
        if (!picture.isNull()) {
            const QSize area(PreviewPictureWidth, PreviewPictureHeight);
            // Scaled to cover the area, then cropped evenly: a 400x400 picture becomes 200x200 and
            // loses 50 pixel rows at the top and 50 at the bottom.
            const QImage cover =
                picture.scaled(area, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            painter.drawImage(QPoint(0, 0), cover,
                              QRect((cover.width() - area.width()) / 2, (cover.height() - area.height()) / 2,
                                    area.width(), area.height()));
        }
    }
    painter.setFont(ChatCanvasFont(9));
    drawPreviewLine(painter, info.Title, textTop + 10, qRgb(0, 0, 0));
    drawPreviewLine(painter, info.Description, textTop + 30, DescriptionText);
    drawPreviewLine(painter, info.URL, textTop + 55, AddressText);
    painter.end();
    DrawGraphicRound(card, canvas, box, CardRadius);
}

// A link that may not be opened: the notice in a white box under the bubble.
void TChatItemPainter::DrawLinkNotice(TCBChatItem& row, QPainter& canvas)
{
    const QRect bubble = row.Rects(ChatRegion::Bubble);
    const bool own = row.ChatData() && row.ChatData()->SenderId == row.Context().MyUserID;
    // The row's height beyond the bubble's: a 120 px row with a 60 px bubble leaves 60, so the box
    // is 50 high in own rows and 30 in others'.
    const int below = row.VHeight() - bubble.height();
    const int top = BottomOf(bubble) + 5;
    const QRect box = own ? QRect(bubble.left() + 2, top, bubble.width() - 10, below - 10)
                          : QRect(bubble.left() + 8, top, bubble.width() - 11, below - 30);
    QRect text = own ? QRect(bubble.left(), top, bubble.width() - 8, below - 10)
                     : QRect(bubble.left() + 4, top, bubble.width() - 4, below - 30);
    if (box.width() <= 0 || box.height() <= 0)
        return;
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(box).translated(0.5, 0.5), CardRadius, CardRadius);
    canvas.fillPath(path, Qt::white);
    canvas.setFont(ChatCanvasFont(8));
    canvas.setPen(QColor::fromRgb(DescriptionText));
    text.adjust(8, 6, -8, -6);
    canvas.drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, row.LinkNoticeText());
    canvas.restore();
}
