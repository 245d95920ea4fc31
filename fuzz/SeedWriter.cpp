// Writes the seeds of the targets with binary input, made by the program's own
// encoders: frames from TZOLProtocol::MakePacket (each file the frame target's
// chunk-size byte, then the frames), hand-over messages from
// HandOverWire::EncodeHandOver and transfer frames from EncodeFrame. The frame
// counter starts at 1 in every run, so the files come out the same each time.
//   build-fuzz/fuzz/SeedWriter fuzz/seeds
#include "FuzzSupport.h"
#include "ZOLPacketCodes.h"
#include "untMessengerProtocol.h"
#include "untProgramStartup.h"
#include "untTransferFrame.h"

#include <QtEndian>

#include <cstdio>
#include <utility>
#include <vector>

namespace {

using TSeeds = std::vector<std::pair<const char*, QByteArray>>;

// Chunk-size bytes: the target feeds 1 + byte % 64 bytes at a time.
constexpr char WholeChunks = 63;
// With 2 the target feeds 1 + 2 % 64 = 3 bytes at a time, so the frame header, at least 32 bytes
// long, is always split over many reads; WholeChunks gives the largest step, 64.
constexpr char TinyChunks = 2;

// The body is taken up to its first zero byte, because the view is built from a C string, and ""
// gives a frame without body bytes. The frame counter runs on from call to call, so adding or
// reordering calls in frameSeeds changes the bytes of the seeds made after them.
QByteArray frame(qint32 ptg, qint32 ptc, const char* body)
{
    return TZOLProtocol::MakePacket(ptg, ptc, QByteArrayView(body));
}

TSeeds frameSeeds()
{
    const QByteArray hello = frame(PTG_IMS_SYSTEM, PTC_IMS_SYSTEM_INFO, R"({"params":{"server":"IMS"}})");
    const QByteArray ping = frame(PTG_IMS_SYSTEM, PTC_IMS_SYSTEM_PING, "");
    // Port and useSSL are JSON strings here, not a number and a boolean.
    const QByteArray address =
        frame(PTG_VqS_USER, PTC_VQS_USER_ADDRESS,
              R"({"params":{"address":"ims1.qirra.example","port":"8101","useSSL":"true"}})");
    // The adjacent raw literals join into one body with nothing between them, so a comma at a seam
    // has to stand inside a literal.
    const QByteArray login =
        frame(PTG_IMS_LOGIN, PTC_IMS_LOGIN_LOGIN,
              R"({"result":"success","params":{"userId":"demo01","userName":"데모일","profile_subject":"",)"
              R"("email":"demo01@qirra.example","tel":"82)01012345678","user_type":"0","email_crtfc":"1",)"
              R"("tel_crtfc":"0"},"config":[{"cname":"CHAT_FONT","cvalue":"9"}],"coach_mark":{}})");
    // In a raw literal \r\n stays as four characters, which makes it a JSON escape for the reader
    // to decode rather than a real line break in the body.
    const QByteArray message = frame(
        PTG_IMS_CHAT, PTC_IMS_CHAT_RECV_MSG,
        R"({"params":{"roomId":"R20240101","cId":"1042","chatId":"3fZk9QxY","senderId":"demo02",)"
        R"("senderName":"데모이","chatType":"1","messageType":"1","message":"삼성전자 http://www.qirra.example\r\n좋네요",)"
        R"("title":"","attachment":"","regDate":"20240101093000","staffMsg":"0","txtType":"0"}})");
    // Here params is an array, and its second entry leaves out bId and gId, so a reader also meets
    // absent fields.
    const QByteArray buddies =
        frame(PTG_IMS_ADDRESS, PTC_IMS_ADDRESS_LIST,
              R"({"params":[{"userId":"demo02","bId":"7","gId":"1"},{"userId":"demo03"}]})");
    const QByteArray note =
        frame(PTG_IMS_JJOGJI, PTC_IMS_JJOGJI_RECV_MSG,
              R"({"params":{"users":"demo01,demo03","title":"공지","message":"\"quoted\" \u00e9"}})");
    // A header declaring a body one byte over the limit: what follows it is skipped.
    QByteArray oversized = frame(PTG_IMS_CHAT, PTC_IMS_CHAT_RECV_MSG, "");
    // Both lengths are patched in place and must agree: the one at offset 8 counts 20 bytes more
    // than the body length at offset 28. Raising only one would make a contradictory header
    // instead of an oversized body.
    qToBigEndian<qint32>(20 + imsp::MaxBodySize + 1, oversized.data() + 8);
    qToBigEndian<qint32>(imsp::MaxBodySize + 1, oversized.data() + 28);
    // Adding a char to a QByteArray prepends one byte; it is no arithmetic. In the last seed the
    // oversized header has no body of its own, so the bytes of the message behind it stand where
    // the declared body should be.
    return {
        {"hello", WholeChunks + hello},
        {"ping", WholeChunks + ping},
        {"address", WholeChunks + address},
        {"login", WholeChunks + login},
        {"message", WholeChunks + message},
        {"buddies", WholeChunks + buddies},
        {"note", WholeChunks + note},
        {"hello-ping-message-in-small-chunks", TinyChunks + hello + ping + message},
        {"login-then-half-a-frame", WholeChunks + login + message.first(message.size() / 2)},
        {"hello-oversized-header-message", TinyChunks + hello + oversized + message},
    };
}

TSeeds handOverSeeds()
{
    const auto handOver = [](THandOverKind kind, const QString& text) {
        return HandOverWire::EncodeHandOver({kind, text});
    };
    return {
        {"join-link", handOver(hkArgument, QStringLiteral("merrow://join?l=AB12cd"))},
        {"reset-link",
         handOver(hkArgument, QStringLiteral("merrow://tarn/find_password?userid=demo01&token=9f8e7d"))},
        {"stock-code", handOver(hkStockCode, QStringLiteral("005930"))},
        {"empty", handOver(hkArgument, QString())},
        {"longest", handOver(hkArgument, QStringLiteral("merrow://join?l=") + QString(3984, u'가'))},
        {"bring-to-front", HandOverWire::EncodeBringToFront()},
    };
}

// One exchange of a transfer as the two sides write it, and a file head cut short.
TSeeds transferSeeds()
{
    // The numbers fit together: the list info announces 2 items and 1030 bytes, and the two item
    // infos are a folder of size 0 and a file of 1030. The second number of the file head, 6,
    // stays within its first, as the transfer target checks. Only frames are written, so the end
    // frame follows the head directly, without file bytes.
    const QByteArray exchange =
        EncodeFrame(tfListRequest, QString()) + EncodeFrame(tfListInfo, QStringLiteral("2\t1030")) +
        EncodeFrame(tfItemRequest, QStringLiteral("0")) +
        EncodeFrame(tfItemInfo, QStringLiteral("/home/a/사진*사진*0*0*0")) +
        EncodeFrame(tfItemInfo, QStringLiteral("/home/a/사진/1.jpg*사진\\1.jpg*1030*1*1")) +
        EncodeFrame(tfFileRequest, QStringLiteral("/home/a/사진/1.jpg\t6\t-1")) +
        EncodeFrame(tfFileHead, QStringLiteral("1030\t6")) + EncodeFrame(tfEndSuccess, QString());
    // The payload holds single backslashes. The name climbs two folders up, which leads the target
    // to its check that a receive path stays below the save folder and has no ".." part.
    const QByteArray escape = EncodeFrame(tfItemInfo, QStringLiteral("/x*..\\..\\evil.txt*3*1*0"));
    return {
        {"exchange", exchange},
        {"escape", escape},
        {"cut-head", EncodeFrame(tfFileHead, QStringLiteral("1030\t6")).first(10)},
    };
}

// mkpath also makes missing parents and accepts a folder that exists, so the writer can run again
// over old seeds. Nothing is deleted: the file of a renamed seed stays beside the new one.
void write(const QString& folder, const TSeeds& seeds)
{
    QDir().mkpath(folder);
    for (const auto& [name, bytes] : seeds)
        fuzz::WriteFile(folder + u'/' + QLatin1String(name), bytes);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: SeedWriter SEED-FOLDER\n");
        return 2;
    }
    // The argument comes as bytes in the system's file name encoding; decodeName turns them into
    // the QString that the paths are built from.
    const QString folder = QFile::decodeName(argv[1]);
    write(folder + QStringLiteral("/FrameCutterFuzz"), frameSeeds());
    write(folder + QStringLiteral("/HandOverFuzz"), handOverSeeds());
    write(folder + QStringLiteral("/TransferFrameFuzz"), transferSeeds());
    return 0;
}
