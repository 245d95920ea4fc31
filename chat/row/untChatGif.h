#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class QBuffer;
class QImageReader;
class QPainter;
class QRect;
class TCBChatItem;
class TCBListItem;
struct TChatPaintContext;

// The playback of one animated GIF: it plays four passes and rests on its first frame.
// Each frame is decoded when the animation first reaches it and kept at the GIF's own
// size, so a frame is decoded once and a tick only draws. A GIF may name a canvas of up
// to 65535 x 65535 pixels for every frame, so a file of a few kilobytes could ask for
// gigabytes: the frames of one animation keep to MaxDecodedBytes, the animation ending
// with the last frame that fits (a first frame larger than that is kept scaled down, a
// still picture). A frame is also kept stretched to the box it is drawn in, made at its
// first paint there, so later passes only copy it; those copies keep to MaxDecodedBytes
// too, and a frame past them is stretched at each paint.
class TChatGifPlayer
{
public:
    static constexpr int FirstInterval = 100;
    // A shorter delay would keep the timer spinning. Qt's GIF reader already makes 0 and 10 ms
    // 100 ms, as browsers do; the floor is for other readers (a file's content picks its reader).
    static constexpr int MinFrameDelay = 20;
    static constexpr int Passes = 4;
    static constexpr qint64 MaxDecodedBytes = 64 * 1024 * 1024;

    // repaint is called when another frame is to be shown; never once the player is gone.
    explicit TChatGifPlayer(std::function<void()> repaint);
    ~TChatGifPlayer();
    TChatGifPlayer(const TChatGifPlayer&) = delete;
    TChatGifPlayer& operator=(const TChatGifPlayer&) = delete;

    // Drops what was loaded, loads the file and plays from its first frame; false when
    // the file gives no picture, which leaves nothing to draw.
    bool InitGif(const QString& fileName);
    // The frame timer's handler; tests step the playback with it.
    void GifTimerTimer();
    // Plays four passes again once the animation rests; nothing while it plays.
    void ResetGifFrame();
    // The current frame, stretched smoothly over target; nothing without a picture.
    void DrawGifFrame(QPainter& canvas, const QRect& target) const;

    const QString& FileName() const { return FFileName; }
    // The running pass, 1 to Passes; 0 at rest.
    int Pass() const { return FPass; }
    bool IsPlaying() const { return FPass > 0; }
    int CurrentFrame() const { return FCurrent; }
    int DecodedFrames() const { return static_cast<int>(FFrames.size()); }
    qint64 DecodedBytes() const { return FDecodedBytes; }
    // The frames kept stretched to the box they were last drawn in.
    qint64 StretchedBytes() const { return FStretchedBytes; }
    // The time the current frame stays, while playing.
    int Interval() const { return FGifTimer.interval(); }

private:
    struct TGifFrame
    {
        QImage Image;
        int Delay = 0;
        // Image at FStretchedSize device pixels; null until drawn at that size.
        mutable QImage Stretched;
    };

    // Appends the next frame of the file; false at its end or at data that does not decode.
    bool decodeNext();
    void closeReader();
    void play(int interval, int pass);
    // The current frame at size device pixels, made once; null past the limit.
    const QImage& stretchedFrame(QSize size, qreal ratio) const;
    void dropStretched() const;

    std::function<void()> FRepaint;
    QString FFileName;
    // The file's bytes and their reader, until every frame is decoded.
    QByteArray FData;
    std::unique_ptr<QBuffer> FBuffer;
    std::unique_ptr<QImageReader> FReader;
    std::vector<TGifFrame> FFrames;
    qint64 FDecodedBytes = 0;
    mutable QSize FStretchedSize;
    mutable qint64 FStretchedBytes = 0;
    int FCurrent = 0;
    int FPass = 0;
    QTimer FGifTimer;
};

// The GIF players of a chat view's rows: a row's player starts at its first GIF paint and
// goes when the row leaves its list or the list goes, so no timer reaches a freed row.
class TChatGifPlayback
{
public:
    TChatGifPlayback();
    ~TChatGifPlayback();
    TChatGifPlayback(const TChatGifPlayback&) = delete;
    TChatGifPlayback& operator=(const TChatGifPlayback&) = delete;

    // Sets paint.DrawGif to DrawGif; the playback outlives the painting that uses it.
    void Bind(TChatPaintContext& paint);
    // Plays the file in the row's emoticon box (messageType "1") or its picture box,
    // starting over when the row's file changes.
    void DrawGif(TCBChatItem& row, QPainter& canvas, const QString& fileName);
    // The click on an animated emoticon.
    void ResetGifFrame(const TCBListItem& row);
    // Null before the row's first GIF paint and after it left its list.
    TChatGifPlayer* Player(const TCBListItem& row) const;
    int Count() const { return static_cast<int>(FPlayers.size()); }

private:
    struct TRowGifPlayer
    {
        const QObject* List = nullptr;
        std::unique_ptr<TChatGifPlayer> Player;
    };

    void watchList(const TCBChatItem& row);
    void forgetList(const QObject* list);

    std::unordered_map<const TCBListItem*, TRowGifPlayer> FPlayers;
    std::vector<const QObject*> FLists;
    // The receiver of the lists' signals: they stop reaching the playback once it is gone.
    QObject FWatch;
};
