/*
 * Plays small generated GIFs through TChatGifPlayer and through TChatGifPlayback, which keeps a
 * player for each painted chat row. Most player tests call GifTimerTimer directly, so passes,
 * intervals and ticks are exact and no real time goes by; one test lets the timer run in the event
 * loop. Each frame is a single flat colour, so one pixel tells which frame was drawn. The row
 * tests paint through the item painter, whose context supplies the emoticon file, and check that a
 * player lasts as long as its row and starts over with a new file.
 */
#include "untChatGif.h"

#include "EventWait.h"
#include "TestGifs.h"
#include "TestPictures.h"
#include "untCBListControl.h"
#include "untChatItemPainter.h"
#include "untChatItemTestKit.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace chat_item_test;

// The three frame colours differ from each other and from Background, so one sampled pixel
// identifies the frame or shows that nothing was painted.
constexpr QRgb Red = qRgb(220, 0, 0);
constexpr QRgb Green = qRgb(0, 200, 0);
constexpr QRgb Blue = qRgb(0, 0, 230);
constexpr QRgb Background = qRgb(204, 206, 214);
constexpr int Passes = TChatGifPlayer::Passes;

// One frame of a test GIF: its colour fills the whole picture for Delay hundredths of a
// second; a negative delay leaves out the frame's control extension, so it has none.
struct TTestFrame
{
    QRgb Color;
    int Delay;
};

// A GIF89a of size x size pixels that loops for ever, one whole frame of one colour per entry.
QByteArray AnimatedGif(const std::vector<TTestFrame>& frames, int size = 8)
{
    // Each frame gets a palette entry of its own and fills its pixels with its own index. A colour
    // used twice simply appears twice in the palette. The index is a single byte, so at most 256
    // frames can be told apart.
    QList<QRgb> palette;
    std::vector<test_gifs::TTestGifFrame> pictures;
    for (size_t index = 0; index < frames.size(); ++index) {
        palette.append(frames[index].Color);
        pictures.push_back({std::vector<quint8>(size_t(size * size), quint8(index)), frames[index].Delay});
    }
    return test_gifs::AnimatedGif(size, size, palette, pictures);
}

// In milliseconds the delays are 100, 50 and 70, all different, so an interval also tells which
// frame is showing.
const std::vector<TTestFrame> ThreeFrames = {{Red, 10}, {Green, 5}, {Blue, 7}};

class GifFiles
{
public:
    // The local QFile closes on return, which writes out its buffer, so the player opens a
    // complete file. The files vanish with the folder, so a GifFiles object has to outlive the
    // loading of its paths.
    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = Folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QString Missing() const { return Folder.filePath(QStringLiteral("missing.gif")); }

private:
    QTemporaryDir Folder;
};

// What the player shows and how long: frame, pass and the timer's interval.
struct TShown
{
    int Frame;
    // Counts from 1 while playing and is 0 at rest.
    int Pass;
    int Interval;

    bool operator==(const TShown&) const = default;
};

// GoogleTest finds this by argument lookup and uses it to print a TShown in a failure message
// instead of its raw bytes.
void PrintTo(const TShown& shown, std::ostream* out)
{
    *out << "{frame " << shown.Frame << ", pass " << shown.Pass << ", " << shown.Interval << " ms}";
}

// The interval is reported as 0 at rest, so a value the timer still holds from its last frame
// doesn't enter the comparison.
TShown shown(const TChatGifPlayer& player)
{
    return {player.CurrentFrame(), player.Pass(), player.IsPlaying() ? player.Interval() : 0};
}

// Steps the player's timer until the animation rests; the ticks it took.
int stepToRest(TChatGifPlayer& player)
{
    int ticks = 0;
    // The cap turns an animation that doesn't rest into a wrong tick count instead of a hung test.
    // No events are processed in the loop, so the player's own timer can't add ticks.
    while (player.IsPlaying() && ticks < 1000) {
        player.GifTimerTimer();
        ++ticks;
    }
    return ticks;
}

QImage drawn(const TChatGifPlayer& player)
{
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Background);
    QPainter canvas(&image);
    // The box leaves a margin of ten pixels on each side, where Background has to survive.
    player.DrawGifFrame(canvas, QRect(10, 10, 20, 20));
    return image;
}

QRgb centreOf(const QImage& image, const QRect& box)
{
    return image.pixel(box.center());
}

// ---- The player ----

TEST(ChatGifPlayer, ShowsEachFrameForItsDelayForFourPassesThenRestsOnTheFirst)
{
    GifFiles files;
    int repaints = 0;
    TChatGifPlayer player([&repaints] { ++repaints; });
    ASSERT_TRUE(player.InitGif(files.Write(QStringLiteral("two.gif"), AnimatedGif({{Red, 4}, {Green, 6}}))));
    // The state before the first tick counts as well, so eight ticks give nine entries.
    std::vector<TShown> seen = {shown(player)};
    while (player.IsPlaying() && seen.size() < 100) {
        player.GifTimerTimer();
        seen.push_back(shown(player));
    }
    // The first showing lasts 100 ms although the frame's delay of 4 means 40 ms; from the second
    // pass on it gets its 40. Two frames over four passes make eight ticks, and the eighth puts
    // the player at rest on frame 0 instead of starting a fifth pass.
    const std::vector<TShown> expected = {{0, 1, 100}, {1, 1, 60}, {0, 2, 40}, {1, 2, 60}, {0, 3, 40},
                                          {1, 3, 60},  {0, 4, 40}, {1, 4, 60}, {0, 0, 0}};
    EXPECT_EQ(seen, expected);
    // One repaint for each tick: loading the file asks for none, and the tick that ends the
    // animation still does, because it brings back the first frame.
    EXPECT_EQ(repaints, 8);
    EXPECT_EQ(player.DecodedFrames(), 2);
    EXPECT_EQ(centreOf(drawn(player), QRect(10, 10, 20, 20)), Red);
}

TEST(ChatGifPlayer, PlaysFourPassesOfAnyLengthAndAStillPictureOnce)
{
    struct TCase
    {
        std::vector<TTestFrame> Frames;
        int Ticks;
    };
    // The ticks are the number of frames times four passes, for example 3 x 4 = 12. A single frame
    // is the exception: it has nothing to change to and rests after one tick.
    const TCase cases[] = {
        {{{Red, 10}}, 1},
        {{{Red, 10}, {Green, 10}}, 8},
        {ThreeFrames, 12},
        {{{Red, 1}, {Green, 1}, {Blue, 1}, {Green, 1}}, 16},
    };
    GifFiles files;
    for (const TCase& c : cases) {
        TChatGifPlayer player([] {});
        ASSERT_TRUE(player.InitGif(
            files.Write(QStringLiteral("%1.gif").arg(c.Frames.size()), AnimatedGif(c.Frames))));
        EXPECT_EQ(stepToRest(player), c.Ticks) << c.Frames.size();
        EXPECT_EQ(player.CurrentFrame(), 0);
        EXPECT_EQ(player.DecodedFrames(), int(c.Frames.size()));
    }
}

TEST(ChatGifPlayer, NoFrameStaysUnderTwentyMilliseconds)
{
    // Delays of 0 and 1 and frames without a delay are what spin a timer.
    const int delays[] = {0, 1, 2, 3, 50, -1};
    GifFiles files;
    for (const int delay : delays) {
        TChatGifPlayer player([] {});
        ASSERT_TRUE(player.InitGif(
            files.Write(QStringLiteral("d%1.gif").arg(delay), AnimatedGif({{Red, delay}, {Green, delay}}))));
        // The 100 ms of the first showing is left out, since the interval is read after a tick.
        // Three ticks of the eight reach frame 1, frame 0 in the second pass and frame 1 again, so
        // both frames are measured while the player is still running.
        for (int tick = 0; tick < 3; ++tick) {
            player.GifTimerTimer();
            EXPECT_GE(player.Interval(), TChatGifPlayer::MinFrameDelay) << delay << " tick " << tick;
            // From a delay of 2 on, the file's value must come through unchanged as tenfold
            // milliseconds: 2 gives 20 and 50 gives 500. Smaller values and the frame without a
            // delay only have to reach the minimum.
            if (delay >= 2) {
                EXPECT_EQ(player.Interval(), delay * 10) << delay << " tick " << tick;
            }
        }
    }
}

TEST(ChatGifPlayer, AResetPlaysFourPassesAgainOnlyOnceTheAnimationRests)
{
    GifFiles files;
    TChatGifPlayer player([] {});
    ASSERT_TRUE(player.InitGif(files.Write(QStringLiteral("three.gif"), AnimatedGif(ThreeFrames))));
    player.GifTimerTimer();
    player.GifTimerTimer();
    player.GifTimerTimer();
    player.GifTimerTimer();
    const TShown playing = shown(player);
    // Four ticks lead from frame 0 to 1, to 2, to 0 in the second pass and to 1 again, whose delay
    // of 5 gives 50 ms.
    ASSERT_EQ(playing, (TShown{1, 2, 50}));
    player.ResetGifFrame();
    EXPECT_EQ(shown(player), playing);

    // Twelve ticks in all less the four already made: the reset during play neither restarted the
    // passes nor added any.
    EXPECT_EQ(stepToRest(player), 8);
    player.ResetGifFrame();
    // From rest, the reset starts at pass 1 with the first showing's 100 ms. The decoded frames
    // are used again, so their count below is still three.
    EXPECT_EQ(shown(player), (TShown{0, 1, 100}));
    EXPECT_EQ(stepToRest(player), 12);
    EXPECT_EQ(player.DecodedFrames(), 3);
}

TEST(ChatGifPlayer, TheFrameTimerRunsThePassesOnItsOwn)
{
    GifFiles files;
    int repaints = 0;
    TChatGifPlayer player([&repaints] { ++repaints; });
    ASSERT_TRUE(player.InitGif(files.Write(QStringLiteral("fast.gif"), AnimatedGif({{Red, 0}, {Green, 0}}))));
    // The wait runs the event loop, which the player's timer needs in order to fire; the other
    // player tests tick by hand.
    EXPECT_TRUE(WaitUntil([&player] { return !player.IsPlaying(); }));
    EXPECT_EQ(repaints, 8);
    EXPECT_EQ(player.CurrentFrame(), 0);
}

TEST(ChatGifPlayer, AFileThatGivesNoPictureDrawsNothing)
{
    const QByteArray gif = AnimatedGif(ThreeFrames);
    struct TCase
    {
        const char* Name;
        QByteArray Bytes;
    };
    // Each cut ends at a block of the GIF format. The signature and screen descriptor take 13
    // bytes; the palette for three colours is rounded up to four entries of three bytes, which
    // ends at 25. The longest cut stops just before the first frame's picture data.
    const TCase cases[] = {
        {"empty", QByteArray()},   {"text", QByteArray("GIF? no, a note")}, {"header", gif.left(13)},
        {"palette", gif.left(25)}, {"no picture data", gif.left(62)},
    };
    GifFiles files;
    std::vector<QString> paths = {files.Missing()};
    for (const TCase& c : cases)
        paths.push_back(files.Write(QString::fromLatin1(c.Name) + QStringLiteral(".gif"), c.Bytes));
    for (const QString& path : paths) {
        int repaints = 0;
        TChatGifPlayer player([&repaints] { ++repaints; });
        EXPECT_FALSE(player.InitGif(path)) << path.toStdString();
        EXPECT_FALSE(player.IsPlaying());
        // Ticking and resetting a player whose file failed to load must neither start it nor ask
        // for a repaint.
        player.GifTimerTimer();
        player.ResetGifFrame();
        EXPECT_FALSE(player.IsPlaying());
        EXPECT_EQ(repaints, 0);
        EXPECT_EQ(CountInkPixels(drawn(player)), 0) << path.toStdString();
    }
}

TEST(ChatGifPlayer, AGifCutShortPlaysTheFramesItHas)
{
    const QByteArray gif = AnimatedGif(ThreeFrames);
    // Each frame is a control extension (8 bytes), then its descriptor (10 bytes) and its data.
    const QByteArray descriptor("\x2C\x00\x00\x00\x00", 5);
    // The search for the second descriptor starts one byte after the first. The extension in front
    // of a descriptor is eight bytes long, so second - 8 is the end of the first frame's data and
    // second - 4 leaves half of the next extension.
    const int second = int(gif.indexOf(descriptor, gif.indexOf(descriptor) + 1));
    const int third = int(gif.indexOf(descriptor, second + 1));
    struct TCase
    {
        int Length;
        int Frames;
    };
    // Cut after a frame's data, or inside the next frame's control extension.
    const TCase cases[] = {{second - 8, 1}, {second - 4, 1}, {third - 8, 2}, {third - 4, 2}};
    GifFiles files;
    for (const TCase& c : cases) {
        TChatGifPlayer player([] {});
        ASSERT_TRUE(
            player.InitGif(files.Write(QStringLiteral("cut%1.gif").arg(c.Length), gif.left(c.Length))));
        // A cut that leaves one frame makes the file a still picture, which rests after one tick;
        // two remaining frames play all passes, eight ticks.
        EXPECT_EQ(stepToRest(player), c.Frames == 1 ? 1 : Passes * c.Frames) << c.Length;
        EXPECT_EQ(player.DecodedFrames(), c.Frames) << c.Length;
        EXPECT_EQ(drawn(player).pixel(20, 10), Red) << c.Length;
    }
}

// A GIF89a of a huge canvas whose frames each draw one pixel in its corner: a file of a
// few hundred bytes that asks for width x height x 4 bytes per frame.
QByteArray HugeCanvasGif(int width, int height, int frames)
{
    // The block lengths below are passed explicitly because the blocks contain zero bytes, at
    // which appending a plain C string would stop.
    QByteArray gif("GIF89a");
    test_gifs::PutWord(gif, width);
    test_gifs::PutWord(gif, height);
    gif.append("\xF0\x00\x00", 3);
    gif.append("\xDC\x00\x00\x00\xC8\x00", 6); // red, green
    for (int index = 0; index < frames; ++index) {
        gif.append("\x21\xF9\x04\x00\x02\x00\x00\x00", 8);
        gif.append("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);
        // The pixel's palette index alternates between 0 and 1, so even frames are red and odd
        // ones green, and the first frame, on which the player rests, is red.
        gif.append(test_gifs::LzwImageData({quint8(index % 2)}));
    }
    gif.append(char(0x3B));
    return gif;
}

// However many frames the file has, one animation keeps its decoded frames within the
// limit: it plays the frames that fit, and a canvas larger than the limit alone is a
// still picture scaled down to it.
TEST(ChatGifPlayer, AHugeCanvasDecodesOnlyTheFramesThatFitTheLimit)
{
    constexpr qint64 Limit = TChatGifPlayer::MaxDecodedBytes;
    struct TCase
    {
        int Side;
        int Frames;
        int Kept;
    };
    // 16 MiB frames, four of which fit; one 100 MB frame, kept scaled down.
    const TCase cases[] = {{2048, 40, int(Limit / (2048 * 2048 * 4))}, {5000, 40, 1}};
    GifFiles files;
    for (const TCase& c : cases) {
        const QByteArray gif = HugeCanvasGif(c.Side, c.Side, c.Frames);
        // Keeps the case meaningful: the file stays tiny while its 40 frames of 2048 x 2048 x 4
        // bytes would take 640 MiB decoded.
        ASSERT_LT(gif.size(), 2000);
        TChatGifPlayer player([] {});
        ASSERT_TRUE(player.InitGif(files.Write(QStringLiteral("huge%1.gif").arg(c.Side), gif))) << c.Side;
        EXPECT_EQ(stepToRest(player), c.Kept == 1 ? 1 : Passes * c.Kept) << c.Side;
        EXPECT_EQ(player.DecodedFrames(), c.Kept) << c.Side;
        EXPECT_LE(player.DecodedBytes(), Limit) << c.Side;
        // The lower bound catches a player that meets the limit by dropping more frames or
        // shrinking the picture further than it has to.
        EXPECT_GT(player.DecodedBytes(), Limit / 2) << c.Side;
        EXPECT_EQ(drawn(player).pixel(10, 10), Red) << c.Side;
    }
}

// A frame is stretched to its box once, at its first paint there; later passes reuse it, a
// frame drawn at its own size shares the decoded pixels, and a box whose copies would pass
// the limit is stretched at each paint instead.
TEST(ChatGifPlayer, EachFrameIsStretchedToItsBoxOnce)
{
    constexpr qint64 Limit = TChatGifPlayer::MaxDecodedBytes;
    // Limit / 4 is the number of four-byte pixels that fill the limit, and its square root the
    // side of such a square. One more pixel a side makes even a single stretched copy too large to
    // keep.
    const int huge = int(std::sqrt(double(Limit / 4))) + 1;
    struct TCase
    {
        QRect Box;
        qint64 Bytes;
    };
    // The first box keeps three copies of 20 x 20 pixels at four bytes, 4800 in all. The second is
    // the frames' own 8 x 8 size and the third is over the limit, so neither adds stretched bytes.
    const TCase cases[] = {
        {QRect(10, 10, 20, 20), 3 * 20 * 20 * 4}, {QRect(16, 16, 8, 8), 0}, {QRect(0, 0, huge, huge), 0}};
    GifFiles files;
    const QString path = files.Write(QStringLiteral("three.gif"), AnimatedGif(ThreeFrames));
    for (const TCase& c : cases) {
        TChatGifPlayer player([] {});
        ASSERT_TRUE(player.InitGif(path));
        // Two rounds of three frames use six of the twelve ticks, so the player is still playing
        // throughout. An equal byte count after both rounds shows that the second one made no new
        // copies.
        for (int pass = 0; pass < 2; ++pass) {
            for (const QRgb color : {Red, Green, Blue}) {
                QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
                image.fill(Background);
                QPainter canvas(&image);
                player.DrawGifFrame(canvas, c.Box);
                // The painter has to be finished before the image's pixels are read.
                canvas.end();
                EXPECT_EQ(image.pixel(20, 20), color) << c.Box.width();
                EXPECT_EQ(image.pixel(c.Box.left(), c.Box.top()), color) << c.Box.width();
                // Only the box that starts at the origin covers this point; with the other two it
                // lies outside and must keep the background.
                EXPECT_EQ(image.pixel(5, 5), c.Box.left() > 5 ? Background : color) << c.Box.width();
                player.GifTimerTimer();
            }
            EXPECT_EQ(player.StretchedBytes(), c.Bytes) << c.Box.width() << " pass " << pass;
        }
        // Another box stretches the frames again, for it alone.
        QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
        QPainter canvas(&image);
        player.DrawGifFrame(canvas, QRect(0, 0, 30, 30));
        // One frame has been painted in the new box, so 3600 bytes are counted; the first case's
        // 4800 for the old box are gone.
        EXPECT_EQ(player.StretchedBytes(), 30 * 30 * 4) << c.Box.width();
    }
}

// ---- The rows of a view ----

class ChatGif : public ChatItemRow
{
protected:
    ChatGif()
    {
        Playback.Bind(Painter.Context());
        // The lambda reads the fixture's member at each call, so a test can change EmoticonFile
        // after binding and the next paint sees the new path.
        Painter.Context().EmoticonFile = [this](const TChatData&) { return EmoticonFile; };
        Painter.BindList(List);
    }

    // The image has the row's own size, so the boxes from row.Rects can be used on it directly as
    // pixel positions.
    QImage Paint(TCBChatItem& row)
    {
        QImage image(row.VWidth(), row.VHeight(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Background);
        QPainter canvas(&image);
        Painter.ChatListControlItemDraw(row, canvas);
        return image;
    }

    GifFiles Files;
    QString EmoticonFile;
    TChatItemPainter Painter;
    TChatGifPlayback Playback;
};

TEST_F(ChatGif, AnEmoticonRowShowsTheCurrentFrameInItsBox)
{
    EmoticonFile = Files.Write(QStringLiteral("e.gif"), AnimatedGif(ThreeFrames));
    TCBChatItem& row = Add(Message("1", false));
    const QRect box = row.Rects(ChatRegion::Emoticon);
    ASSERT_FALSE(box.isEmpty());
    QImage image = Paint(row);
    EXPECT_EQ(centreOf(image, box), Red);
    EXPECT_EQ(image.pixel(box.x() - 2, box.center().y()), Background);
    // The list starts at the second frame because the first has just been checked; the third tick
    // wraps round to Red in the second pass.
    for (const QRgb color : {Green, Blue, Red}) {
        Playback.Player(row)->GifTimerTimer();
        image = Paint(row);
        EXPECT_EQ(centreOf(image, box), color);
    }
    SaveTestPicture(image, QStringLiteral("ChatGif.EmoticonRow"));
}

TEST_F(ChatGif, EmoticonsPlayInTheEmoticonBoxOtherPicturesInThePictureBox)
{
    const QString file = Files.Write(QStringLiteral("p.gif"), AnimatedGif(ThreeFrames));
    struct TCase
    {
        const char* MessageType;
        int Drawn;
        int Blank;
    };
    // The message type decides the box: "1" plays in the emoticon region and "2" in the picture
    // region.
    const TCase cases[] = {{"1", ChatRegion::Emoticon, ChatRegion::Picture},
                           {"2", ChatRegion::Picture, ChatRegion::Emoticon}};
    for (const TCase& c : cases) {
        TCBChatItem& row = Add(Message(QString::fromLatin1(c.MessageType), true));
        // Both boxes apart, whichever the layout placed.
        row.RectArray()[size_t(c.Drawn)].Rect = QRect(10, 10, 40, 40);
        // The boxes are set by hand and don't overlap, so ink in the blank one can only come from
        // drawing in the wrong region. DrawGif is called directly, without the painter.
        row.RectArray()[size_t(c.Blank)].Rect = QRect(100, 10, 40, 40);
        QImage image(200, 60, QImage::Format_ARGB32_Premultiplied);
        image.fill(Background);
        QPainter canvas(&image);
        Playback.DrawGif(row, canvas, file);
        canvas.end();
        EXPECT_EQ(centreOf(image, row.Rects(c.Drawn)), Red) << c.MessageType;
        EXPECT_EQ(CountInkPixels(image, row.Rects(c.Blank)), 0) << c.MessageType;
    }
}

TEST_F(ChatGif, ABrokenEmoticonLeavesItsBoxEmpty)
{
    // The first 40 bytes end before any picture data, so loading fails.
    EmoticonFile = Files.Write(QStringLiteral("broken.gif"), AnimatedGif(ThreeFrames).left(40));
    TCBChatItem& row = Add(Message("1", true));
    for (int paint = 0; paint < 2; ++paint)
        EXPECT_EQ(CountInkPixels(Paint(row), row.Rects(ChatRegion::Emoticon)), 0);
    // The player stays with its row even though its file failed, and the second paint above has
    // already gone through it.
    ASSERT_NE(Playback.Player(row), nullptr);
    EXPECT_FALSE(Playback.Player(row)->IsPlaying());
}

TEST_F(ChatGif, EachRowHasItsPlayerUntilItLeavesTheList)
{
    EmoticonFile = Files.Write(QStringLiteral("e.gif"), AnimatedGif(ThreeFrames));
    TCBChatItem& first = Add(Message("1", true));
    TCBChatItem& second = Add(Message("1", false));
    Paint(first);
    Paint(second);
    // Painting the first row again must find its player rather than make another, so the count
    // below stays at two.
    Paint(first);
    ASSERT_EQ(Playback.Count(), 2);
    TChatGifPlayer* player = Playback.Player(first);
    ASSERT_NE(player, nullptr);
    EXPECT_NE(Playback.Player(second), player);

    stepToRest(*player);
    Playback.ResetGifFrame(first);
    EXPECT_TRUE(player->IsPlaying());

    // This destroys the row, so first must not be used from here on; only the second row and the
    // count are checked.
    List.Items().DeleteItem(&first);
    EXPECT_EQ(Playback.Count(), 1);
    EXPECT_NE(Playback.Player(second), nullptr);
}

TEST_F(ChatGif, ThePlayersGoWithTheirList)
{
    EmoticonFile = Files.Write(QStringLiteral("e.gif"), AnimatedGif(ThreeFrames));
    auto list = std::make_unique<TCBListControl>();
    list->SetItemClass(TCBChatItem::ItemClass(Context));
    list->resize(600 + TCBListControl::ScrollBarWidth, 800);
    for (int index = 0; index < 3; ++index) {
        // The cast relies on SetItemClass having been called before the first Add, which makes the
        // list create TCBChatItem rows.
        auto* row = static_cast<TCBChatItem*>(list->Items().Add());
        row->SetChatData(std::make_unique<TChatData>(Message("1", index % 2 == 0)));
        row->CalcRect();
        Paint(*row);
    }
    // A row in the fixture's own list shares the Playback, giving 3 + 1 = 4 players. Its player
    // has to survive when the other list is destroyed.
    Paint(Add(Message("1", true)));
    ASSERT_EQ(Playback.Count(), 4);
    list.reset();
    EXPECT_EQ(Playback.Count(), 1);
}

TEST_F(ChatGif, AnotherFileStartsTheRowsPlaybackOver)
{
    const QString first = Files.Write(QStringLiteral("a.gif"), AnimatedGif(ThreeFrames));
    const QString second = Files.Write(QStringLiteral("b.gif"), AnimatedGif({{Blue, 10}, {Red, 10}}));
    EmoticonFile = first;
    TCBChatItem& row = Add(Message("1", true));
    Paint(row);
    Playback.Player(row)->GifTimerTimer();
    // Only the path changes; the row and its message stay the same, so the next paint has to
    // notice the new file. The old animation was on frame 1, and the new one must begin at frame 0
    // of pass 1, which is Blue.
    EmoticonFile = second;
    const QImage image = Paint(row);
    EXPECT_EQ(Playback.Player(row)->FileName(), second);
    EXPECT_EQ(shown(*Playback.Player(row)), (TShown{0, 1, 100}));
    EXPECT_EQ(centreOf(image, row.Rects(ChatRegion::Emoticon)), Blue);
}

} // namespace
