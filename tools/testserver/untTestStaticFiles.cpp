/*
 * Serves files from one folder for GET requests that no other route takes. The folder is resolved
 * once at registration; a request path is then split, checked, resolved and read whole into the
 * response.
 */
#include "untTestStaticFiles.h"

#include "untTestHttpServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QByteArray contentType(const QString& fileName)
{
    static const QHash<QString, QByteArray> types{
        {QStringLiteral("html"), "text/html; charset=utf-8"},
        {QStringLiteral("htm"), "text/html; charset=utf-8"},
        {QStringLiteral("css"), "text/css; charset=utf-8"},
        {QStringLiteral("js"), "text/javascript; charset=utf-8"},
        {QStringLiteral("json"), "application/json; charset=utf-8"},
        {QStringLiteral("txt"), "text/plain; charset=utf-8"},
        {QStringLiteral("svg"), "image/svg+xml"},
        {QStringLiteral("png"), "image/png"},
        {QStringLiteral("jpg"), "image/jpeg"},
        {QStringLiteral("jpeg"), "image/jpeg"},
        {QStringLiteral("gif"), "image/gif"},
        {QStringLiteral("webp"), "image/webp"},
        {QStringLiteral("ico"), "image/x-icon"},
        {QStringLiteral("woff"), "font/woff"},
        {QStringLiteral("woff2"), "font/woff2"},
    };
    // Only the last extension counts, in any case: "LOGO.PNG" is image/png, and an unlisted one is
    // sent as plain bytes.
    return types.value(QFileInfo(fileName).suffix().toLower(), "application/octet-stream");
}

TTestHttpResponse staticFile(const QString& root, const QString& path)
{
    const QStringList segments = path.split(u'/', Qt::SkipEmptyParts);
    // The path "/" has no segments and gets 404, as no index page is looked up.
    if (segments.isEmpty() || segments.contains(QStringLiteral("..")) ||
        segments.contains(QStringLiteral(".")))
        return NotFound();
    // The canonical path resolves links, so a link leading out of the folder is caught here.
    const QFileInfo info(QDir(root).filePath(segments.join(u'/')));
    // Empty for a missing file. The slash after the root matters: without it "/srv/www2/a" would
    // pass for the root "/srv/www".
    const QString real = info.canonicalFilePath();
    if (!info.isFile() || !real.startsWith(root + u'/'))
        return NotFound();
    QFile file(real);
    if (!file.open(QIODevice::ReadOnly))
        return NotFound();
    return {200, contentType(real), file.readAll()};
}

} // namespace

void RegisterStaticFileRoutes(TTestHttpRoutes& routes, const QString& folder)
{
    // Canonical like the file paths it is compared with; empty when the folder does not exist, and
    // then every request gets 404.
    const QString root = QFileInfo(folder).canonicalFilePath();
    routes.RegisterFallback(QStringLiteral("GET"), [root](TTestContext&, const TTestHttpRequest& request) {
        return root.isEmpty() ? NotFound() : staticFile(root, request.Path);
    });
}
