/*
 * Registers GET routes that give a link preview client its special cases: pages in another
 * character set, a long page, an in-app link, an oversized picture and error answers. The pages
 * come from files in the "preview" folder or are built in memory for each request, and the
 * handlers share no state.
 */
#include "untTestPreviewRoutes.h"

#include "untTestHttpServer.h"

#include <QDir>
#include <QFile>
#include <QUrl>

namespace {

TTestHttpResponse previewFile(const QString& folder, const QString& name, const QByteArray& contentType)
{
    QFile file(QDir(folder).filePath(QStringLiteral("preview/") + name));
    if (!file.open(QIODevice::ReadOnly))
        return {404, "text/plain", "no such file"};
    return {200, contentType, file.readAll()};
}

QByteArray bigPage()
{
    QByteArray page = "<html><head><meta property=\"og:title\" content=\"큰 쪽\">\n";
    // The filler puts the description some 30000 bytes behind the title, so a client that reads
    // only the start of a page finds the title alone.
    page += "<!-- " + QByteArray(30000, 'x') + " -->\n";
    page += "<meta property=\"og:description\" content=\"잘린 뒤의 설명\"></head></html>\n";
    return page;
}

QByteArray inAppPage(const QByteArray& host)
{
    const QByteArray target = "https://" + host + "/preview/utf8.html";
    return "<html><head><meta property=\"al:android:url\" content=\"naversearchapp://inappbrowser?url=" +
           QUrl::toPercentEncoding(QString::fromLatin1(target)) +
           "&amp;version=10\">\n<title>앱 링크</title></head></html>\n";
}

} // namespace

void RegisterPreviewRoutes(TTestHttpRoutes& routes, const QString& folder)
{
    // The reference to routes is used only during this function; the stored handlers keep their
    // own copy of folder.
    const auto get = [&routes](const char* path, TTestHttpHandler handler) {
        routes.Register(QStringLiteral("GET"), QString::fromLatin1(path), std::move(handler));
    };
    get("/preview/euckr-header", [folder](TTestContext&, const TTestHttpRequest&) {
        return previewFile(folder, QStringLiteral("euckr.html"), "text/html; charset=EUC-KR");
    });
    get("/preview/euckr-meta", [folder](TTestContext&, const TTestHttpRequest&) {
        return previewFile(folder, QStringLiteral("euckr-meta.html"), "text/html");
    });
    get("/preview/big", [](TTestContext&, const TTestHttpRequest&) {
        return TTestHttpResponse{200, "text/html; charset=utf-8", bigPage()};
    });
    get("/preview/inapp", [](TTestContext&, const TTestHttpRequest& request) {
        return TTestHttpResponse{200, "text/html; charset=utf-8", inAppPage(request.Headers.value("host"))};
    });
    // A picture past the client's size cap: a PNG signature, then bulk.
    get("/preview/huge-picture", [](TTestContext&, const TTestHttpRequest&) {
        // 8 signature bytes and 3145728 of filler; no image data follows, so it cannot be decoded
        // as a picture.
        return TTestHttpResponse{200, "image/png",
                                 QByteArray("\x89PNG\r\n\x1a\n") + QByteArray(3 * 1024 * 1024, 'x')};
    });
    get("/preview/gone", [](TTestContext&, const TTestHttpRequest&) {
        return TTestHttpResponse{404, "text/plain", "gone"};
    });
    get("/preview/busy", [](TTestContext&, const TTestHttpRequest&) {
        return TTestHttpResponse{503, "text/plain", "busy"};
    });
}
