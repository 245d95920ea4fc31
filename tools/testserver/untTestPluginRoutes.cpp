/*
 * Puts the plug-in downloads in front of whatever handler already holds the shared file type, and
 * adds a GET route for the key. The new handler takes requests whose "d" is "plugin" and passes
 * the others to the earlier one, so that one must be registered first: registered later, it would
 * replace this one.
 */
#include "untTestPluginRoutes.h"

#include "untTestFileServer.h"

#include <QCoreApplication>
#include <QFile>

namespace {

constexpr int PluginFileType = 17;

// Names are looked up in this list, never used as paths.
const QStringList& offeredFiles()
{
    static const QStringList files = {
        QStringLiteral("qirra-testplugin"),
        QStringLiteral("qirra-testplugin.sig"),
        QStringLiteral("qirra-testplugin-tampered"),
        QStringLiteral("qirra-testplugin-tampered.sig"),
    };
    return files;
}

TTestHttpResponse fileBesideServer(const QString& name, const QByteArray& contentType)
{
    // Opened anew for each request, so a rebuilt file is served without a restart.
    QFile file(QCoreApplication::applicationDirPath() + QStringLiteral("/plugins/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return NotFound();
    return {200, contentType, file.readAll()};
}

} // namespace

void RegisterPluginRoutes(TTestHttpRoutes& routes, TTestFileTypes& types)
{
    const TTestHttpHandler* before = types.Find(PluginFileType);
    // Copied, because the Register below overwrites the entry that the pointer leads to.
    TTestHttpHandler other = before ? *before : TTestHttpHandler();
    types.Register(PluginFileType, [other](TTestContext& context, const TTestHttpRequest& request) {
        const QString name = request.Field(QStringLiteral("serverfile"));
        // Without an earlier handler the function is empty, and calling it would throw.
        if (request.Field(QStringLiteral("d")) != u"plugin")
            return other ? other(context, request) : NotFound();
        return offeredFiles().contains(name) ? fileBesideServer(name, "application/octet-stream")
                                             : NotFound();
    });
    routes.Register(QStringLiteral("GET"), QStringLiteral("/test/plugin-key"),
                    [](TTestContext&, const TTestHttpRequest&) {
                        return fileBesideServer(QStringLiteral("test-key.pub"), "text/plain");
                    });
}
