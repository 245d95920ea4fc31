/*
 * Plays animated pictures in chat rows, with one player for each row that has painted one. A paint
 * comes in through DrawGif, which finds or makes the row's player, loads the file when its name
 * changed and draws the current frame. The player's timer then steps to the next frame and calls
 * the repaint function, which invalidates the row's box and so leads to the next paint. Players
 * are dropped on signals from the list, before their row pointer can go stale.
 */
#include "untChatGif.h"

#include "untCBListControl.h"
#include "untChatItem.h"
#include "untChatItemPainter.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Emoticons (messageType "1") play in their emoticon box, every other picture in the picture box.
const QRect& gifBox(const TCBChatItem& row)
{
    // A row without a message falls back to the picture box.
    const bool emoticon = row.ChatData() && row.ChatData()->MessageType == TMessageType::Emoticon;
    return row.Rects(emoticon ? ChatRegion::Emoticon : ChatRegion::Picture);
}

// The painter's own smooth stretch: a frame looks as it did when stretched at each paint,
// at a fraction of the cost of QImage::scaled's.
QImage stretch(const QImage& image, QSize size)
{
    QImage stretched(size, QImage::Format_ARGB32_Premultiplied);
    QPainter canvas(&stretched);
    // A new QImage has undefined pixels; Source mode overwrites them, where the default mode would
    // blend the frame with them.
    canvas.setCompositionMode(QPainter::CompositionMode_Source);
    canvas.setRenderHint(QPainter::SmoothPixmapTransform);
    canvas.drawImage(stretched.rect(), image);
    return stretched;
}

} // namespace

// ---- One GIF ----

TChatGifPlayer::TChatGifPlayer(std::function<void()> repaint) : FRepaint(std::move(repaint))
{
    FGifTimer.setSingleShot(true);
    QObject::connect(&FGifTimer, &QTimer::timeout, &FGifTimer, [this] { GifTimerTimer(); });
}

// Defined here because the header only declares QBuffer and QImageReader, which the members'
// destruction needs in full.
TChatGifPlayer::~TChatGifPlayer() = default;

bool TChatGifPlayer::InitGif(const QString& fileName)
{
    FGifTimer.stop();
    closeReader();
    FFrames.clear();
    FDecodedBytes = 0;
    FStretchedBytes = 0;
    FCurrent = 0;
    FPass = 0;
    // Kept even when opening fails: DrawGif compares this name, so a missing file is not tried
    // again at each paint.
    FFileName = fileName;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The buffer reads from FData and the reader from the buffer, so closeReader frees them in the
    // opposite order.
    FData = file.readAll();
    FBuffer = std::make_unique<QBuffer>(&FData);
    FBuffer->open(QIODevice::ReadOnly);
    // The content decides the format: a misnamed file still shows what it holds.
    FReader = std::make_unique<QImageReader>(FBuffer.get());
    if (!decodeNext())
        return false;
    play(FirstInterval, 1);
    return true;
}

void TChatGifPlayer::GifTimerTimer()
{
    FGifTimer.stop();
    if (!IsPlaying())
        return;
    // A frame is decoded only when the current one is the last so far. With three frames the third
    // tick finds no fourth, which closes the reader, and later passes find the end by the count
    // alone.
    const bool last = FCurrent + 1 >= DecodedFrames() && !decodeNext();
    if (!last) {
        ++FCurrent;
        play(FFrames[size_t(FCurrent)].Delay, FPass);
    } else {
        // Back on the first frame, either for the next pass or to rest after the fourth. A single
        // picture stops at its first tick.
        FCurrent = 0;
        if (FPass < Passes && DecodedFrames() > 1)
            play(FFrames.front().Delay, FPass + 1);
        else
            FPass = 0;
    }
    FRepaint();
}

void TChatGifPlayer::ResetGifFrame()
{
    if (IsPlaying() || FFrames.empty())
        return;
    play(FirstInterval, 1);
}

void TChatGifPlayer::DrawGifFrame(QPainter& canvas, const QRect& target) const
{
    if (FFrames.empty())
        return;
    // Works in device pixels: a box 200 wide at a ratio of 1.25 needs a copy 250 wide to stay
    // sharp.
    const qreal ratio = canvas.device() ? canvas.device()->devicePixelRatio() : 1.0;
    const QImage& stretched =
        stretchedFrame(QSize(qRound(target.width() * ratio), qRound(target.height() * ratio)), ratio);
    canvas.save();
    if (stretched.isNull()) {
        canvas.setRenderHint(QPainter::SmoothPixmapTransform);
        canvas.drawImage(target, FFrames[size_t(FCurrent)].Image);
    } else {
        // Without the smoothing hint the painter copies a frame that fits its box as is,
        // rather than sampling it through the raster engine's thread pool.
        canvas.setRenderHint(QPainter::SmoothPixmapTransform, false);
        canvas.drawImage(target.topLeft(), stretched);
    }
    canvas.restore();
}

const QImage& TChatGifPlayer::stretchedFrame(QSize size, qreal ratio) const
{
    // The kept copies all belong to one box size, so another size drops them and frees their
    // budget.
    if (size != FStretchedSize) {
        dropStretched();
        FStretchedSize = size;
    }
    const TGifFrame& frame = FFrames[size_t(FCurrent)];
    if (!frame.Stretched.isNull())
        return frame.Stretched;
    const bool sameSize = frame.Image.size() == size;
    // A frame drawn at its own size shares the decoded pixels.
    if (!sameSize || frame.Image.devicePixelRatio() != ratio) {
        const qint64 bytes = qint64(size.width()) * size.height() * 4;
        if (FStretchedBytes + bytes > MaxDecodedBytes)
            return frame.Stretched;
        FStretchedBytes += bytes;
    }
    frame.Stretched = sameSize ? frame.Image : stretch(frame.Image, size);
    frame.Stretched.setDevicePixelRatio(ratio);
    return frame.Stretched;
}

void TChatGifPlayer::dropStretched() const
{
    for (const TGifFrame& frame : FFrames)
        frame.Stretched = QImage();
    FStretchedBytes = 0;
}

bool TChatGifPlayer::decodeNext()
{
    if (!FReader)
        return false;
    const QImage image = FReader->read();
    if (image.isNull()) {
        closeReader();
        return false;
    }
    // Premultiplied frames are the ones the raster painter stretches without converting.
    TGifFrame frame{image.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                    std::max(FReader->nextImageDelay(), MinFrameDelay), QImage()};
    const qint64 bytes = frame.Image.sizeInBytes();
    // The frame that breaks the limit is discarded and the animation ends before it: at 1000 x
    // 1000 a frame takes 4000000 bytes, so 16 are kept.
    if (!FFrames.empty() && FDecodedBytes + bytes > MaxDecodedBytes) {
        closeReader();
        return false;
    }
    if (bytes > MaxDecodedBytes) {
        // Only a first frame gets here. One of 8192 x 8192 takes four times the limit, so each
        // side is halved to 4096 and the result fits exactly.
        const double scale = std::sqrt(double(MaxDecodedBytes) / double(bytes));
        const QSize size(int(frame.Image.width() * scale), int(frame.Image.height() * scale));
        frame.Image = frame.Image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    FDecodedBytes += frame.Image.sizeInBytes();
    FFrames.push_back(std::move(frame));
    if (!FReader->supportsAnimation())
        closeReader();
    return true;
}

void TChatGifPlayer::closeReader()
{
    FReader.reset();
    FBuffer.reset();
    FData = QByteArray();
}

void TChatGifPlayer::play(int interval, int pass)
{
    FPass = pass;
    FGifTimer.start(interval);
}

// ---- The rows of a view ----

TChatGifPlayback::TChatGifPlayback() = default;

TChatGifPlayback::~TChatGifPlayback() = default;

void TChatGifPlayback::Bind(TChatPaintContext& paint)
{
    paint.DrawGif = [this](TCBChatItem& row, QPainter& canvas, const QString& fileName) {
        DrawGif(row, canvas, fileName);
    };
}

void TChatGifPlayback::DrawGif(TCBChatItem& row, QPainter& canvas, const QString& fileName)
{
    auto found = FPlayers.find(&row);
    if (found == FPlayers.end()) {
        // The list is watched before the player exists, so a player cannot outlast the row its
        // repaint function refers to.
        watchList(row);
        auto player = std::make_unique<TChatGifPlayer>([&row] { row.Invalidate(gifBox(row)); });
        found = FPlayers.emplace(&row, TRowGifPlayer{&row.List(), std::move(player)}).first;
    }
    TChatGifPlayer& player = *found->second.Player;
    if (player.FileName() != fileName)
        player.InitGif(fileName);
    player.DrawGifFrame(canvas, gifBox(row));
}

void TChatGifPlayback::ResetGifFrame(const TCBListItem& row)
{
    if (TChatGifPlayer* player = Player(row))
        player->ResetGifFrame();
}

TChatGifPlayer* TChatGifPlayback::Player(const TCBListItem& row) const
{
    const auto found = FPlayers.find(&row);
    return found == FPlayers.end() ? nullptr : found->second.Player.get();
}

void TChatGifPlayback::watchList(const TCBChatItem& row)
{
    const TCBListControl* list = &row.List();
    // One connection per list is enough; a second would run the handlers twice.
    if (std::find(FLists.begin(), FLists.end(), list) != FLists.end())
        return;
    FLists.push_back(list);
    QObject::connect(list, &TCBListControl::OnItemDelete, &FWatch,
                     [this](TCBListItem* item) { FPlayers.erase(item); });
    // A list being destroyed frees its rows without telling (its signals are blocked).
    QObject::connect(list, &QObject::destroyed, &FWatch, [this](QObject* gone) { forgetList(gone); });
}

void TChatGifPlayback::forgetList(const QObject* list)
{
    // The list is already being destroyed, so its address is compared and nothing is called on it.
    // Forgetting it lets a new list at the same address be watched again.
    std::erase_if(FPlayers, [list](const auto& entry) { return entry.second.List == list; });
    std::erase(FLists, list);
}
