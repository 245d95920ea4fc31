/*
 * Runs the demo seed through a real server and checks what the user demo01 is shown over the
 * network. The fixture loads the seed, starts the server with certificates from a temporary
 * directory, and signs a client in before each test body runs. Two tests ask for a list over that
 * session and index the answer's objects by id to compare them with expected rows. The photo test
 * leaves the session aside and fetches pictures over HTTPS from the same server.
 */
#include "TestImspClient.h"
#include "ZOLPacketCodes.h"
#include "untTestServer.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QTemporaryDir>

namespace {

QString field(const TJsonValue& object, std::string_view name)
{
    return JsonObjectValue(&object, name);
}

// The demo community on a server of its own, and demo01 signed in to it.
class DemoSeed : public testing::Test
{
protected:
    // The steps depend on each other: the certificate files must exist before the server starts
    // with them, and FCa must be read before the client is built on it. When an ASSERT fails here,
    // the framework skips the test body, so tests can rely on a signed-in client.
    void SetUp() override
    {
        ASSERT_TRUE(FCertDir.isValid());
        TTestServerData data;
        data.LoadFile(SourceTreePath(QStringLiteral("data/testserver/demo.json")));
        const TTestCertificateFiles files = EnsureTestCertificates(FCertDir.path());
        FCa = QSslCertificate::fromPath(files.CaCertificate).value(0);
        FServer = std::make_unique<TTestServer>(std::move(data));
        // Port 0 lets the system choose a free port, so the tests ask the server for its ports
        // instead of assuming them.
        FServer->Start(QHostAddress(QHostAddress::LocalHost), 0, 0, 0, files);
        FClient = std::make_unique<TTestImspClient>(FCa);
        // The system info is taken before anything is sent, so the login goes out only after the
        // server has spoken first.
        ASSERT_TRUE(FClient->Connect(FServer->ImspPort()) && FClient->Take(PTC_IMS_SYSTEM_INFO));
        FClient->SendParams(PTC_IMS_LOGIN_LOGIN, TVqJson()
                                                     .Put("userId", QStringLiteral("demo01"))
                                                     .Put("userPassword", QStringLiteral("demo1234!")));
        const auto login = FClient->Take(PTC_IMS_LOGIN_LOGIN);
        ASSERT_TRUE(login);
        ASSERT_EQ(login->Json().GetString("result"), u"success");
    }

    // Sends the request and waits for an answer with the same code. The result is null when none
    // was taken, so callers assert on it before use.
    std::unique_ptr<TZOLPacket> Ask(qint32 ptc)
    {
        FClient->SendParams(ptc, TVqJson().Put("userId", QStringLiteral("demo01")));
        return FClient->Take(ptc);
    }

    // Each object of the answer's "params" by its id member.
    static QHash<QString, const TJsonValue*> byId(const TZOLPacket& answer, std::string_view idName)
    {
        // The values point into the answer's own JSON tree, so the packet must outlive the hash.
        // If two objects shared an id, the later one would replace the earlier.
        QHash<QString, const TJsonValue*> objects;
        for (const TJsonValue& object : answer.JsonParamArray()->GetArray())
            objects.insert(field(object, idName), &object);
        return objects;
    }

    // Members are destroyed in reverse order: the client goes before the server, and the
    // certificate directory last.
    QTemporaryDir FCertDir;
    QSslCertificate FCa;
    std::unique_ptr<TTestServer> FServer;
    std::unique_ptr<TTestImspClient> FClient;
};

TEST_F(DemoSeed, Demo01SeesItsGroupsAndBuddiesWithTheirMarks)
{
    const auto list = Ask(PTC_IMS_ADDRESS_LIST);
    ASSERT_TRUE(list);
    const TVqJSONParser& body = list->Json();
    // The default of -1 makes a missing count fail the comparison instead of passing for a real
    // number.
    EXPECT_EQ(body.GetInt("count", -1), 29);
    QStringList groups;
    for (const TJsonValue& group : (*body.JSON())["grpLst"].GetArray())
        groups.append(field(group, "grpNm"));
    // Compared as lists, so the order of the groups in the answer counts as well as their names.
    EXPECT_EQ(groups,
              QStringList({"주식 스터디", "코인 정보방", "배당·ETF 모임", "반도체·2차전지", "회사 동기"}));
    EXPECT_EQ(body.GetInt("grpUsrsCnt", -1), 23);

    const struct
    {
        const char* Id;
        const char* Favorite;
        const char* Hidden;
        const char* Blocked;
        const char* Alias;
    } cases[] = {
        {"demo02", "1", "0", "0", ""},      {"hanjiwoo", "1", "0", "0", "지우 (반도체 고수)"},
        {"demo06", "0", "0", "0", ""},      {"yujin_son", "0", "1", "0", ""},
        {"jiyeon_doge", "0", "0", "1", ""}, {"##qirra_news", "0", "0", "0", ""},
    };
    const QHash<QString, const TJsonValue*> buddies = byId(*list, "userId");
    for (const auto& item : cases) {
        const TJsonValue* buddy = buddies.value(QString::fromUtf8(item.Id));
        // A missing id gives a null pointer, so this has to stop the test before the fields below
        // are read through it.
        ASSERT_TRUE(buddy) << item.Id;
        EXPECT_EQ(field(*buddy, "buddy_favorite"), QLatin1String(item.Favorite)) << item.Id;
        EXPECT_EQ(field(*buddy, "buddy_hidden"), QLatin1String(item.Hidden)) << item.Id;
        EXPECT_EQ(field(*buddy, "buddy_blocked"), QLatin1String(item.Blocked)) << item.Id;
        EXPECT_EQ(field(*buddy, "alias"), QString::fromUtf8(item.Alias)) << item.Id;
        EXPECT_FALSE(field(*buddy, "userName").isEmpty()) << item.Id;
    }
}

TEST_F(DemoSeed, Demo01SeesRoomsOfEveryKindNewestFirstWithinAMonth)
{
    const auto list = Ask(PTC_IMS_CHATROOM_ROOM_LIST);
    ASSERT_TRUE(list);
    const struct
    {
        const char* RoomId;
        const char* Type;
        const char* Unread;
        const char* Entered;
    } cases[] = {
        {"r-1001", "0", "0", "1"},       {"r-1002", "1", "1", "1"}, {"r-1003", "3", "2", "1"},
        {"r-1014", "3", "1", "0"},       {"r-1015", "2", "4", "1"}, {"r-1010", "4", "0", "1"},
        {"r-1011", "5", "1", "1"},       {"r-1016", "6", "0", "1"}, {"STC_005930", "8", "4", "1"},
        {"STOCK_005930", "3", "0", "1"},
    };
    const QHash<QString, const TJsonValue*> rooms = byId(*list, "roomId");
    for (const auto& item : cases) {
        const TJsonValue* room = rooms.value(QString::fromLatin1(item.RoomId));
        ASSERT_TRUE(room) << item.RoomId;
        EXPECT_EQ(field(*room, "room_type"), QLatin1String(item.Type)) << item.RoomId;
        EXPECT_EQ(field(*room, "unread"), QLatin1String(item.Unread)) << item.RoomId;
        EXPECT_EQ(field(*room, "entered"), QLatin1String(item.Entered)) << item.RoomId;
    }
    // Dates are compared as text here and below, which works only while the server's date text
    // sorts in time order.
    const QString monthAgo = ServerDateText(QDateTime::currentDateTime().addDays(-30));
    // Read after the answer has arrived, so even the newest room may not carry a date later than
    // now. Each room then becomes the upper bound for the next one, and equal dates are allowed.
    QString previous = ServerDateNow();
    QSet<QString> days;
    for (const TJsonValue& room : list->JsonParamArray()->GetArray()) {
        const QString last = field(room, "last_msg_date");
        EXPECT_LE(last, previous) << field(room, "roomId").toStdString();
        EXPECT_GE(last, monthAgo) << field(room, "roomId").toStdString();
        previous = last;
        // The first ten characters serve as the day, so rooms that differ only in the time of day
        // count once.
        days.insert(last.left(10));
    }
    EXPECT_GE(days.size(), 4) << "spread over recent days";
}

TEST_F(DemoSeed, PhotosAreTheSeedsOwnPicturesOrNone)
{
    // Three outcomes are told apart: a picture from the seed comes as PNG, one user gets 404 with
    // plain text, and an id outside the seed still gets 200 with a JPEG.
    const struct
    {
        const char* UserId;
        int Status;
        const char* ContentType;
    } cases[] = {
        {"demo01", 200, "image/png"},
        {"%23%23qirra_news", 200, "image/png"},
        {"hyunwoo_k", 404, "text/plain"},
        {"nobody-of-the-seed", 200, "image/jpeg"},
    };
    for (const auto& item : cases) {
        // The id goes into the URL as it stands, which is why the table writes "##" as %23%23: a
        // bare # would begin the fragment and cut the id off.
        const TTestHttpsAnswer answer = HttpsGet(
            FCa, FServer->HttpPort(), QByteArray("/file/api/down_proc.jsp?type=3&userid=") + item.UserId);
        EXPECT_EQ(answer.Status, item.Status) << item.UserId;
        EXPECT_EQ(answer.ContentType, item.ContentType) << item.UserId;
        // The content type is only a claim, so the body must also start with the PNG signature.
        if (answer.ContentType == "image/png") {
            EXPECT_TRUE(answer.Body.startsWith("\x89PNG")) << item.UserId;
        }
    }
}

} // namespace
