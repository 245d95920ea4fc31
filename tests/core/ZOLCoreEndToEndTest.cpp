/*
 * Runs the messenger core through a whole session against a real server process: sign-in, one chat
 * message, a server kill, three messages sent while it is down, and a restart. An event sink
 * counts logins and disconnects and collects chat texts, and each stage waits on those values
 * before the next one starts.
 */
#include "EventWait.h"
#include "TestServerProcess.h"
#include "untMessenger.h"

#include <gtest/gtest.h>

namespace {

class ChatSink : public IMessengerEvents
{
public:
    void OnLogin(int32_t) override { ++Logins; }
    void OnDisconnect() override { ++Disconnects; }
    void OnEvent(IZOLData* data) override
    {
        // Other commands are ignored, so Pushes holds chat texts only, in the order they arrive.
        if (data->PTC() == PTC_IMS_CHAT_RECV_MSG)
            Pushes.push_back(ParseJsonText(QByteArray::fromStdString(data->Body()))->GetString("message"));
    }
    int Logins = 0;
    int Disconnects = 0;
    QStringList Pushes;
};

std::string chat(const QString& text)
{
    TVqJson params;
    params.Put("roomId", QStringLiteral("r-1001"))
        .Put("chatId", QStringLiteral("e2e-") + text)
        .Put("userId", QStringLiteral("demo01"))
        .Put("chatType", QStringLiteral("0"))
        .Put("messageType", QStringLiteral("0"))
        .Put("message", text);
    return params.ToUtf8().toStdString();
}

} // namespace

TEST(ZOLCoreEndToEnd, ChatsAndSurvivesAServerRestart)
{
    TestServerProcess server;
    ASSERT_TRUE(server.Start());
    ZOLPtr<TMessenger> messenger = MakeZOL<TMessenger>();
    messenger->SetRetryDelay(50);
    ChatSink sink;
    messenger->Advise(&sink);
    messenger->SetProperties("TLS_CA_FILE", server.CaFile().toStdString());
    messenger->SetProperties("LOGIN_USERID", "demo01");
    messenger->SetProperties("LOGIN_PASSWORD", "demo1234!");
    messenger->SetProperties("LOGIN_RETRY_LIMIT", "400");
    messenger->SetServerAddress(server.ServerList());
    messenger->Login();
    ASSERT_TRUE(WaitUntil([&] { return sink.Logins == 1; }));
    EXPECT_EQ(messenger->MyInfo().UserID, "demo01");

    messenger->Command()->SendCommand(PTG_IMS_CHAT, PTC_IMS_CHAT_SEND_MSG,
                                      chat(QString::fromUtf8("안녕하세요")));
    ASSERT_TRUE(WaitUntil([&] { return sink.Pushes.size() == 1; }));
    EXPECT_EQ(sink.Pushes.front(), QString::fromUtf8("안녕하세요"));

    // Read before the kill, because the messenger keeps its first address list and can only find
    // the new server on the same ports.
    const quint16 addressPort = server.AddressPort();
    const quint16 imspPort = server.ImspPort();
    server.Kill();
    ASSERT_TRUE(WaitUntil([&] { return sink.Disconnects == 1; }));
    for (const char* text : {"m1", "m2", "m3"})
        messenger->Command()->SendCommand(PTG_IMS_CHAT, PTC_IMS_CHAT_SEND_MSG,
                                          chat(QString::fromLatin1(text)));
    ASSERT_TRUE(server.Start(addressPort, imspPort));

    // The wait accepts more than four pushes so that a surplus one reaches the exact comparison
    // below; the extra 300 ms gives a repeated delivery time to show up there.
    ASSERT_TRUE(WaitUntil([&] { return sink.Logins == 2 && sink.Pushes.size() >= 4; }));
    RunEventsFor(std::chrono::milliseconds(300));
    EXPECT_EQ(sink.Pushes, QStringList({QString::fromUtf8("안녕하세요"), "m1", "m2", "m3"}));
    messenger->Close();
}
