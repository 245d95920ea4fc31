#include "untAnsiText.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

namespace {

// Converts with replacement: an invalid input sequence is skipped as a whole
// (sequenceLength bytes) and the replacement written instead.
QByteArray convert(const char* to, const char* from, const QByteArray& bytes, qsizetype maxGrowth,
                   const QByteArray& replacement, qsizetype (*sequenceLength)(const char*, size_t))
{
    const iconv_t converter = iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1))
        return {};
    QByteArray out(bytes.size() * maxGrowth + 4, Qt::Uninitialized);
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char* target = out.data();
    size_t outLeft = size_t(out.size());
    while (inLeft > 0) {
        if (iconv(converter, &in, &inLeft, &target, &outLeft) != size_t(-1))
            break;
        if (errno != EILSEQ)
            break; // EINVAL: a sequence cut at the end
        target = std::copy(replacement.cbegin(), replacement.cend(), target);
        outLeft -= size_t(replacement.size());
        const size_t skip = size_t(std::max<qsizetype>(1, sequenceLength(in, inLeft)));
        in += std::min(skip, inLeft);
        inLeft -= std::min(skip, inLeft);
    }
    iconv_close(converter);
    out.truncate(target - out.data());
    return out;
}

qsizetype oneByte(const char*, size_t)
{
    return 1;
}

// The length of the UTF-8 sequence that starts here (valid UTF-8 from QString).
qsizetype utf8Length(const char* bytes, size_t)
{
    const auto lead = static_cast<unsigned char>(*bytes);
    return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

} // namespace

QString DecodeCp949(const QByteArray& bytes)
{
    // Two CP949 bytes give at most three UTF-8 bytes, one byte one (or three for U+FFFD).
    return QString::fromUtf8(convert("UTF-8", "CP949", bytes, 3, QByteArrayLiteral("\xEF\xBF\xBD"), oneByte));
}

QByteArray EncodeCp949(const QString& text)
{
    // One UTF-8 sequence never gives more CP949 bytes than it has.
    return convert("CP949", "UTF-8", text.toUtf8(), 1, QByteArrayLiteral("?"), utf8Length);
}
