/*
 * Serves chat attachments from memory: an upload is stored under a generated name, a picture also
 * gets a PNG thumbnail, and the file type's handler gives either back by that name until its end
 * date. Upload, download and the test mode switch work on one shared state, which is filled with
 * the shipped demo files before the routes are registered. A mode set through "/test/upload"
 * changes how later uploads are answered, while downloads ignore it. Uploaded files are not
 * written to disk, so they last only as long as that state.
 */
#include "untTestChatFiles.h"

#include "VqUtils.h"
#include "untTestContext.h"
#include "untTestProfileHandlers.h"
#include "untVqJSON.h"

#include <QBuffer>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QRegularExpression>

#include <memory>

namespace {

constexpr int ChatFileType = 1;
constexpr int ThumbnailSide = 200;
constexpr int SlowAnswerMs = 3000;
// Applies to uploads; shipped files bring their own end date.
constexpr int KeptDays = 7;

struct TKeptFile
{
    QByteArray Bytes;
    QByteArray ContentType;
    // The last day on which the file is still served, that day included.
    QDate EndDate;
};

// One instance is shared by the handlers, so a mode set by one request holds for the following
// uploads until it is changed again.
struct TChatFileState
{
    enum class TMode
    {
        Answer,
        Fail,
        Error,
        Slow
    };

    QHash<QString, TKeptFile> Files;
    TMode Mode = TMode::Answer;
    // Number of names given so far. It is raised before use, so the first name ends in 0001, and
    // it keeps names made within the same second apart.
    int Count = 0;
};

using TChatFileStatePtr = std::shared_ptr<TChatFileState>;

// The picture formats the file server recognises by their first bytes.
QByteArray pictureType(const QByteArray& data)
{
    if (data.startsWith("\xFF\xD8\xFF"))
        return "image/jpeg";
    if (data.startsWith("\x89PNG\r\n\x1A\n"))
        return "image/png";
    if (data.startsWith("GIF87a") || data.startsWith("GIF89a"))
        return "image/gif";
    if (data.startsWith("BM"))
        return "image/bmp";
    return {};
}

// A saved name keeps a short plain extension of the original and nothing else of it.
QString saveName(TChatFileState& state, const QString& orgFile)
{
    // A suffix with other characters or more than eight of them is dropped. As the third upload,
    // "photo.JPG" becomes the time stamp followed by "_0003.jpg".
    static const QRegularExpression plainSuffix(QStringLiteral("^[A-Za-z0-9]{1,8}$"));
    const QString suffix = QFileInfo(orgFile).suffix();
    QString name = QStringLiteral("%1_%2")
                       .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")))
                       .arg(++state.Count, 4, 10, QLatin1Char('0'));
    if (plainSuffix.match(suffix).hasMatch())
        name += u'.' + suffix.toLower();
    return name;
}

// Keeps the file and, for a picture, its thumbnail; the answer's members.
TVqJson keep(TChatFileState& state, const QString& orgFile, const QByteArray& bytes, const QDate& endDate)
{
    const QString saveFile = saveName(state, orgFile);
    const QByteArray type = pictureType(bytes);
    state.Files.insert(saveFile,
                       {bytes, type.isEmpty() ? QByteArray("application/octet-stream") : type, endDate});
    TVqJson answer;
    answer.Put("result", QStringLiteral("success"));
    QSize size;
    // The leading bytes only make the data a candidate. When it can't be decoded the thumbnail is
    // empty and the answer says "file", though the stored content type stays that of the picture.
    const QByteArray thumbnail = type.isEmpty() ? QByteArray() : ChatThumbnail(bytes, size);
    if (thumbnail.isEmpty()) {
        answer.Put("type", QStringLiteral("file"))
            .Put("org_file", orgFile)
            .Put("save_file", saveFile)
            .Put("thumb_file", QString())
            .Put("thumb_width", QString())
            .Put("thumb_height", QString());
    } else {
        const QString thumbFile = QStringLiteral("thumb_") + saveFile;
        // The thumbnail's name ends in the original's extension, but its bytes are PNG, so the
        // type is set here and not taken from the name. It shares the end date and expires with
        // its picture.
        state.Files.insert(thumbFile, {thumbnail, "image/png", endDate});
        answer.Put("type", QStringLiteral("image"))
            .Put("org_file", orgFile)
            .Put("save_file", saveFile)
            .Put("thumb_file", thumbFile)
            .Put("thumb_width", QString::number(size.width()))
            .Put("thumb_height", QString::number(size.height()));
    }
    answer.Put("end_date", endDate.toString(QStringLiteral("yyyy-MM-dd")))
        .Put("file_size", QString::number(bytes.size()));
    return answer;
}

TTestHttpResponse upload(TChatFileState& state, TTestContext& context, const TTestHttpRequest& request)
{
    // Answered before the form is parsed, so this mode gives a 500 whatever was sent.
    if (state.Mode == TChatFileState::TMode::Error)
        return {500, "text/plain", "upload failed"};
    const QHash<QString, TTestFormPart> form = ParseMultipartForm(request);
    const QString userId =
        QString::fromUtf8(QByteArray::fromPercentEncoding(form.value(QStringLiteral("userid")).Data));
    const auto file = form.constFind(QStringLiteral("file"));
    TTestHttpResponse response;
    // The order decides which refusal is seen: the forced failure first, then the user, then the
    // file. Nothing is stored unless all three pass.
    if (state.Mode == TChatFileState::TMode::Fail)
        response = JsonResult(QStringLiteral("fail"));
    else if (userId.isEmpty() || !context.Data.FindUser(userId))
        response = JsonResult(QStringLiteral("invalid_user"));
    else if (file == form.constEnd() || file->FileName.isEmpty())
        response = JsonResult(QStringLiteral("invalid_file"));
    else
        response =
            JsonAnswer(keep(state, file->FileName, file->Data, QDate::currentDate().addDays(KeptDays)));
    // The delay is put on whatever answer was chosen, refusals included, and the file is already
    // stored by then.
    if (state.Mode == TChatFileState::TMode::Slow)
        response.DelayMs = SlowAnswerMs;
    return response;
}

TTestHttpResponse download(const TChatFileState& state, const TTestHttpRequest& request)
{
    const auto found = state.Files.constFind(request.Field(QStringLiteral("serverfile")));
    // With seven days kept, a file uploaded on day 0 is served through day 7 and not found from
    // day 8. An expired entry stays in the hash and is only refused.
    if (found == state.Files.constEnd() || found->EndDate < QDate::currentDate())
        return NotFound();
    return {200, found->ContentType, found->Bytes};
}

TTestHttpResponse setMode(TChatFileState& state, const TTestHttpRequest& request)
{
    static const QHash<QString, TChatFileState::TMode> modes{
        {QStringLiteral("answer"), TChatFileState::TMode::Answer},
        {QStringLiteral("fail"), TChatFileState::TMode::Fail},
        {QStringLiteral("error"), TChatFileState::TMode::Error},
        {QStringLiteral("slow"), TChatFileState::TMode::Slow},
    };
    const auto mode = modes.constFind(request.Field(QStringLiteral("mode")));
    // An unknown mode is refused and leaves the current one in force.
    if (mode == modes.constEnd())
        return JsonResult(QStringLiteral("fail"));
    state.Mode = mode.value();
    return JsonResult(QStringLiteral("success"));
}

// The demo's files under the names its messages carry; a listed name that is
// no plain base name is skipped.
void keepShippedFiles(TChatFileState& state)
{
    QFile list(ShippedDataPath(QStringLiteral("testserver/chatfiles/files.json")));
    if (!list.open(QIODevice::ReadOnly))
        return;
    // The entries below are pointers into this reader's tree, so it has to outlive the loop.
    const auto reader = ParseJsonText(list.readAll());
    const TJsonValue* files = reader->HasTree() ? JsonFindMember(*reader->JSON(), "files") : nullptr;
    if (!files || !files->IsArray())
        return;
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.-]*$"));
    for (const TJsonValue& entry : files->GetArray()) {
        const QString name = JsonObjectValue(&entry, "save_file");
        const QDate endDate =
            QDate::fromString(JsonObjectValue(&entry, "end_date"), QStringLiteral("yyyy-MM-dd"));
        QFile file(ShippedDataPath(QStringLiteral("testserver/chatfiles/") + name));
        // The name is checked before the open, so one holding a path separator never reaches the
        // disk; building the QFile above does not touch it.
        if (!plainName.match(name).hasMatch() || !endDate.isValid() || !file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        const QByteArray type = pictureType(bytes);
        state.Files.insert(name,
                           {bytes, type.isEmpty() ? QByteArray("application/octet-stream") : type, endDate});
        QSize size;
        const QByteArray thumbnail = type.isEmpty() ? QByteArray() : ChatThumbnail(bytes, size);
        if (!thumbnail.isEmpty())
            state.Files.insert(QStringLiteral("thumb_") + name, {thumbnail, "image/png", endDate});
    }
}

} // namespace

// Returns PNG bytes that fit a square of ThumbnailSide, or nothing when the data can't be decoded
// or encoded. The size is written only on success, so callers test the bytes first.
QByteArray ChatThumbnail(const QByteArray& picture, QSize& size)
{
    QImage image;
    if (!image.loadFromData(picture))
        return {};
    // Pictures are only ever shrunk: 800x400 becomes 200x100, while 120x80 keeps its size and is
    // just encoded again as PNG.
    if (image.width() > ThumbnailSide || image.height() > ThumbnailSide)
        image = image.scaled(ThumbnailSide, ThumbnailSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return {};
    size = image.size();
    return bytes;
}

void RegisterChatFileRoutes(TTestHttpRoutes& routes, TTestFileTypes& types)
{
    // Each handler captures its own copy of the pointer, which keeps the state alive after this
    // function returns.
    const TChatFileStatePtr state = std::make_shared<TChatFileState>();
    keepShippedFiles(*state);
    routes.Register(QStringLiteral("POST"), QStringLiteral("/file/api/fileupload_proc.jsp"),
                    [state](TTestContext& context, const TTestHttpRequest& request) {
                        return upload(*state, context, request);
                    });
    routes.Register(
        QStringLiteral("POST"), QStringLiteral("/test/upload"),
        [state](TTestContext&, const TTestHttpRequest& request) { return setMode(*state, request); });
    types.Register(ChatFileType, [state](TTestContext&, const TTestHttpRequest& request) {
        return download(*state, request);
    });
}
