/*
 * Serves banner and popup pictures from one shipped folder and a fixed points answer for the shop.
 * Type 17 is shared with other folders, so its earlier handler is wrapped instead of lost. For
 * that, RegisterBannerRoutes() has to run after the other handler of type 17 has been registered.
 */
#include "untTestBannerRoutes.h"

#include "VqUtils.h"
#include "untTestContext.h"
#include "untTestFileServer.h"
#include "untVqJSON.h"

#include <QDir>
#include <QFile>

namespace {

constexpr int BannerType = 16;
constexpr int FolderFileType = 17;

// The name is looked up among the folder's files, never used as a path.
TTestHttpResponse bannerPicture(const QString& serverFile)
{
    const QDir folder(ShippedDataPath(QStringLiteral("testserver/www/banner")));
    // entryList() gives bare file names, so a name with a path in it, such as "../x.png", matches
    // none and gets the 404.
    if (!folder.entryList(QDir::Files).contains(serverFile))
        return NotFound("no such picture");
    QFile file(folder.filePath(serverFile));
    if (!file.open(QIODevice::ReadOnly))
        return NotFound("no such picture");
    return {200, "image/png", file.readAll()};
}

TTestHttpResponse userInfo(TTestContext& context, const TTestHttpRequest& request)
{
    // An empty token fails before the user is looked up. The points are one fixed text for every
    // known user.
    if (request.Field(QStringLiteral("tkn")).isEmpty() ||
        !context.Data.FindUser(request.Field(QStringLiteral("userId"))))
        return JsonResult(QStringLiteral("fail"));
    return JsonAnswer(TVqJson()
                          .Put("result", QStringLiteral("success"))
                          .Put("user", TVqJson().Put("POINT_SUM", QStringLiteral("1,250 골드"))));
}

} // namespace

void RegisterBannerRoutes(TTestHttpRoutes& routes, TTestFileTypes& fileTypes)
{
    fileTypes.Register(BannerType, [](TTestContext&, const TTestHttpRequest& request) {
        return bannerPicture(request.Field(QStringLiteral("serverfile")));
    });
    // Has to be asked before the Register() below puts the new handler under the same type.
    const TTestHttpHandler* earlier = fileTypes.Find(FolderFileType);
    // Takes a copy of the handler, since the pointer refers to the table entry that is about to
    // change. Without an earlier handler, other folders get a 404.
    const TTestHttpHandler otherFolders = earlier ? *earlier : [](TTestContext&, const TTestHttpRequest&) {
        return NotFound("no such picture");
    };
    fileTypes.Register(FolderFileType,
                       [otherFolders](TTestContext& context, const TTestHttpRequest& request) {
                           if (request.Field(QStringLiteral("d")) != u"advrts")
                               return otherFolders(context, request);
                           return bannerPicture(request.Field(QStringLiteral("serverfile")));
                       });
    routes.Register(QStringLiteral("GET"), QStringLiteral("/api/user_info"), userInfo);
}
