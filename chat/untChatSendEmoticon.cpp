/*
 * Finds the picture of an emoticon message by trying the catalogue, then the temporary folder, and
 * last building a download address for the same local path.
 */
#include "untChatSendEmoticon.h"

#include "VqUtils.h"
#include "untChatFileNames.h"
#include "untVqJSON.h"

#include <QFile>
#include <QUrl>

TEmoticonFile GetEmoticonFile(const QString& attachment, const TEmoticonCatalogue& catalogue,
                              const QString& tempFolder, const QString& downloadAddress)
{
    const auto reader = ParseJsonText(attachment);
    const TJsonValue* object = reader->JSON();
    if (!object || !object->IsObject())
        return {};
    const QString code = JsonObjectValue(object, "code");
    QString goodsId = JsonObjectValue(object, "goodsid");
    if (goodsId.isEmpty()) {
        // A code "abc_01" without a goods id gives "abc"; a code without an underscore leaves the
        // goods id empty.
        const qsizetype underscore = code.indexOf(u'_');
        goodsId = underscore < 0 ? QString() : code.left(underscore);
    }
    if (catalogue) {
        const QString file = catalogue(code);
        if (!file.isEmpty())
            return {file, {}};
    }
    // The sender chose the code and the goods id: they name one file here and one on the server.
    if (!IsPlainFileName(code) || (!goodsId.isEmpty() && !IsPlainFileName(goodsId)))
        return {};
    // Only the exact type "gif" selects ".gif"; a missing or different type falls to ".png".
    const QString name =
        code + (JsonObjectValue(object, "type") == u"gif" ? QStringLiteral(".gif") : QStringLiteral(".png"));
    const QString localPath = PathJoin(tempFolder, name, true);
    if (QFile::exists(localPath))
        return {localPath, {}};
    // The slash between folder and name stays as it is, while a character such as "&" is encoded
    // and cannot start another query parameter.
    const QString serverFile = QString::fromLatin1(QUrl::toPercentEncoding(goodsId + u'/' + name, "/"));
    return {localPath, downloadAddress + QStringLiteral("?type=10&serverfile=") + serverFile +
                           QStringLiteral("&device=pc")};
}
