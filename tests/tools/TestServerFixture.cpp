/*
 * Runs a test server inside the test process from seed text and hands out clients that are already
 * past the hello or the login. StartServer has to come first: it sets the CA that Connected trusts
 * and the server that SignedIn asks for its port.
 */
#include "TestServerFixture.h"

#include "ZOLPacketCodes.h"

void TestServerFixture::StartServer(const QByteArray& seed, quint16 addressPort, quint16 imspPort)
{
    ASSERT_TRUE(FCertDir.isValid());
    // The old server goes before the new one starts, so a test can ask for the same ports again.
    FServer.reset();
    TTestServerData data;
    data.LoadText(seed);
    const TTestCertificateFiles files = EnsureTestCertificates(FCertDir.path());
    FCa = QSslCertificate::fromPath(files.CaCertificate).value(0);
    FServer = std::make_unique<TTestServer>(std::move(data));
    FServer->Start(QHostAddress(QHostAddress::LocalHost), addressPort, imspPort, 0, files);
}

std::unique_ptr<TTestImspClient> TestServerFixture::Connected(quint16 port)
{
    auto client = std::make_unique<TTestImspClient>(FCa);
    // The hello is taken out here, so a later Take does not meet it.
    if (!client->Connect(port) || !client->Take(PTC_IMS_SYSTEM_INFO))
        return nullptr;
    return client;
}

std::unique_ptr<TTestImspClient> TestServerFixture::SignedIn(const QString& userId, const QString& password)
{
    auto client = Connected(FServer->ImspPort());
    if (!client)
        return nullptr;
    client->SendParams(PTC_IMS_LOGIN_LOGIN, LoginParams(userId, password));
    const auto answer = client->Take(PTC_IMS_LOGIN_LOGIN);
    // A missing answer and a refused login both give null; the client, and with it the connection,
    // then goes.
    return answer && ResultOf(*answer) == u"success" ? std::move(client) : nullptr;
}

TVqJson LoginParams(const QString& userId, const QString& password)
{
    TVqJson params;
    params.Put("userId", userId).Put("userPassword", password).Put("deviceType", QStringLiteral("PC"));
    return params;
}

QString ResultOf(const TZOLPacket& packet)
{
    return packet.Json().GetString("result");
}
