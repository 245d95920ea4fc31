#pragma once

// Animated GIF89a files written by hand for tests and benchmarks (Qt reads GIFs
// but does not write them): a global colour table, a loop for ever
// (NETSCAPE2.0), and every frame a whole picture with its own delay.
#include <QByteArray>
#include <QList>
#include <QRgb>

#include <map>
#include <vector>

namespace test_gifs {

struct TTestGifFrame
{
    // One palette index per pixel, row by row.
    std::vector<quint8> Pixels;
    // In hundredths of a second; negative: the frame has no control extension, so no delay.
    int Delay = 10;
};

inline void PutWord(QByteArray& out, int value)
{
    out.append(char(value & 0xFF));
    out.append(char(value >> 8 & 0xFF));
}

// LZW with 8-bit codes throughout (minimum code size 7): the table is cleared
// before the code width would grow, so no decoder's width rule matters.
inline QByteArray LzwImageData(const std::vector<quint8>& pixels)
{
    constexpr int Clear = 128;
    constexpr int First = Clear + 2;
    QByteArray codes(1, char(Clear));
    std::map<int, int> table;
    int next = First;
    int prefix = pixels.front();
    for (size_t at = 1; at < pixels.size(); ++at) {
        const int key = prefix << 8 | pixels[at];
        if (const auto found = table.find(key); found != table.end()) {
            prefix = found->second;
            continue;
        }
        codes.append(char(prefix));
        table.emplace(key, next++);
        if (next >= 254) {
            codes.append(char(Clear));
            table.clear();
            next = First;
        }
        prefix = pixels[at];
    }
    codes.append(char(prefix));
    codes.append(char(Clear + 1));
    QByteArray blocks(1, char(7));
    for (qsizetype at = 0; at < codes.size(); at += 255) {
        const QByteArray block = codes.mid(at, 255);
        blocks.append(char(block.size()));
        blocks.append(block);
    }
    blocks.append(char(0));
    return blocks;
}

// The palette has 2, 4, 8, ... 128 colours; pixel indexes stay below 128.
inline QByteArray AnimatedGif(int width, int height, const QList<QRgb>& palette,
                              const std::vector<TTestGifFrame>& frames)
{
    int bits = 1;
    while ((1 << bits) < palette.size())
        ++bits;
    QByteArray gif("GIF89a");
    PutWord(gif, width);
    PutWord(gif, height);
    gif.append(char(0xF0 | (bits - 1)));
    gif.append("\x00\x00", 2);
    for (int index = 0; index < (1 << bits); ++index) {
        const QRgb color = index < palette.size() ? palette[index] : qRgb(0, 0, 0);
        gif.append(char(qRed(color)));
        gif.append(char(qGreen(color)));
        gif.append(char(qBlue(color)));
    }
    gif.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (const TTestGifFrame& frame : frames) {
        if (frame.Delay >= 0) {
            gif.append("\x21\xF9\x04\x00", 4);
            PutWord(gif, frame.Delay);
            gif.append("\x00\x00", 2);
        }
        gif.append("\x2C\x00\x00\x00\x00", 5);
        PutWord(gif, width);
        PutWord(gif, height);
        gif.append(char(0));
        gif.append(LzwImageData(frame.Pixels));
    }
    gif.append(char(0x3B));
    return gif;
}

} // namespace test_gifs
