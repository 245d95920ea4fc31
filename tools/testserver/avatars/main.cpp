/*
 * Reads the user list of a JSON seed and draws one square PNG for each user whose photo path has
 * the expected form. The colour comes from the user id and the letters from the name, so the same
 * seed gives the same choices in every run. main() filters the paths and saves; avatar() does the
 * drawing with the help of the colour, tint and initials functions. The first picture that cannot
 * be saved ends the run.
 */
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTextStream>

#include <algorithm>

namespace {

constexpr int Side = 160;
const QString AvatarFolder = QStringLiteral("avatars/");

// Deep tones, so white letters stay readable on each.
const QList<QColor> Palette = {
    QColor(0xE5, 0x39, 0x35), QColor(0xD8, 0x1B, 0x60), QColor(0x8E, 0x24, 0xAA), QColor(0x39, 0x49, 0xAB),
    QColor(0x1E, 0x88, 0xE5), QColor(0x00, 0x89, 0x7B), QColor(0x43, 0xA0, 0x47), QColor(0xFB, 0x8C, 0x00),
    QColor(0x6D, 0x4C, 0x41), QColor(0x54, 0x6E, 0x7A),
};

// A stable pick: qHash is seeded anew in every run.
QColor colourOf(const QString& userId)
{
    // The first digest byte picks the colour: 0x2B is 43, and 43 % 10 gives entry 3. The cast to
    // quint8 matters because a plain char may be signed, and a negative value would give an index
    // outside the list.
    const QByteArray digest = QCryptographicHash::hash(userId.toUtf8(), QCryptographicHash::Md5);
    return Palette.at(static_cast<quint8>(digest.at(0)) % Palette.size());
}

// Korean names of three syllables show the given name, as Korean apps do; others their first letter.
QString initialsOf(const QString& name)
{
    const QString trimmed = name.trimmed();
    // The range holds the precomposed Hangul syllables. all_of is also true for an empty name, but
    // the size test below sends that on to left(1), which gives an empty text and a circle without
    // letters.
    const bool hangul = std::all_of(trimmed.cbegin(), trimmed.cend(),
                                    [](QChar c) { return c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3; });
    if (hangul && trimmed.size() == 3)
        return trimmed.mid(1);
    return trimmed.left(1).toUpper();
}

// A pale tint of the colour around the circle.
QColor tintOf(const QColor& colour)
{
    // Keeps a fifth of the distance to white, so results lie between 204 and 255: 229 becomes 255
    // - 26 / 5 = 250, and 57 becomes 255 - 198 / 5 = 216.
    const auto pale = [](int channel) { return 255 - (255 - channel) / 5; };
    return QColor(pale(colour.red()), pale(colour.green()), pale(colour.blue()));
}

QImage avatar(const QString& userId, const QString& name)
{
    const QColor colour = colourOf(userId);
    QImage image(Side, Side, QImage::Format_RGB32);
    image.fill(tintOf(colour));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(6, 6, Side - 12, Side - 12));
    const QString initials = initialsOf(name);
    QFont font;
    font.setFamilies({QStringLiteral("NanumSquareRound"), QStringLiteral("NanumGothic"),
                      QStringLiteral("Noto Sans CJK KR")});
    font.setBold(true);
    // Two full-width syllables at 52 pixels span about 104 of the circle's 148, so they fit where
    // the size for a single letter would be tight.
    font.setPixelSize(initials.size() > 1 ? 52 : 72);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, Side, Side), Qt::AlignCenter, initials);
    return image;
}

} // namespace

// qirra-testavatars SEED OUTDIR: writes OUTDIR/avatars/NAME.png for every user of
// the seed whose "photo" is "avatars/NAME.png": a coloured circle with initials.
int main(int argc, char** argv)
{
    // The platform plug-in is chosen while QGuiApplication is constructed, so this has to come
    // first. Offscreen needs no display; a value already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream errors(stderr);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 3) {
        errors << "usage: qirra-testavatars SEED.json OUTDIR" << Qt::endl;
        return 2;
    }
    QFile seedFile(arguments.at(1));
    if (!seedFile.open(QIODevice::ReadOnly)) {
        errors << "cannot read " << arguments.at(1) << Qt::endl;
        return 1;
    }
    // Text that is no JSON object, or has no "users" array, gives an empty array here, and the run
    // ends with a count of 0.
    const QJsonArray users = QJsonDocument::fromJson(seedFile.readAll()).object().value(u"users").toArray();
    const QDir out(arguments.at(2));
    out.mkpath(AvatarFolder);
    int written = 0;
    for (const QJsonValue& value : users) {
        const QJsonObject user = value.toObject();
        const QString photo = user.value(u"photo").toString();
        // Only a file directly in the avatar folder passes: "avatars/kim.png" does, while
        // "avatars/a/b.png" has a second slash at index 9 and is skipped. This keeps the output
        // within the one folder that mkpath() made.
        if (!photo.startsWith(AvatarFolder) || !photo.endsWith(u".png") || photo.contains(u"..") ||
            photo.indexOf(u'/', AvatarFolder.size()) >= 0)
            continue;
        const QString userId = user.value(u"userId").toString();
        // The user id stands in when "userName" is missing or is not a string.
        const QString name = user.value(u"userName").toString(userId);
        if (!avatar(userId, name).save(out.filePath(photo), "PNG")) {
            errors << "cannot write " << out.filePath(photo) << Qt::endl;
            return 1;
        }
        ++written;
    }
    QTextStream(stdout) << written << " avatars written" << Qt::endl;
    return 0;
}
