#include "TestImspClient.h"

#include "EventWait.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Generous: frames of megabytes take seconds under AddressSanitizer.
constexpr std::chrono::milliseconds WaitMs(30000);

// Sends one request and reads until the server closes the connection. Content-Length is not looked
// at: a server that keeps the connection open costs the full WaitMs, after which the bytes
// received so far are parsed. Status stays 0 when the handshake fails, the blank line is missing
// or the first line has fewer than two words.
TTestHttpsAnswer httpsExchange(const QSslCertificate& ca, quint16 port, const QByteArray& request)
{
    QSslSocket socket;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates({ca});
    socket.setSslConfiguration(tls);
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    if (!WaitUntil([&socket] { return socket.isEncrypted(); }, WaitMs))
        return {};
    socket.write(request);
    QByteArray bytes;
    WaitUntil(
        [&] {
            bytes += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        WaitMs);
    // Picks up what is still unread when the wait ended by time-out.
    bytes += socket.readAll();
    const qsizetype headerEnd = bytes.indexOf("\r\n\r\n");
    const QList<QByteArray> lines = bytes.left(headerEnd).split('\n');
    // split gives at least one item even for no bytes, so first() is valid here.
    if (headerEnd < 0 || lines.first().split(' ').size() < 2)
        return {};
    TTestHttpsAnswer answer;
    // "HTTP/1.1 404 Not Found" gives 404.
    answer.Status = lines.first().split(' ').at(1).toInt();
    for (const QByteArray& line : lines) {
        // The 13 skipped below is the length of "content-type:"; trimmed also drops the \r that
        // splitting at \n leaves behind.
        if (line.toLower().startsWith("content-type:"))
            answer.ContentType = line.mid(13).trimmed();
    }
    answer.Body = bytes.mid(headerEnd + 4);
    return answer;
}

} // namespace

TTestImspClient::TTestImspClient(const QSslCertificate& ca) : FTls(QSslConfiguration::defaultConfiguration())
{
    FTls.setCaCertificates({ca});
    FTls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    FTls.setProtocol(QSsl::TlsV1_2OrLater);
    FProtocol.SetOnPacket([this](TZOLPacket& packet) {
        FReceived.append({packet.PTG(), packet.PTC(), packet.BodyUtf8().toByteArray()});
    });
    // The slots capture this, so the client has to stay at one address while its socket lives.
    QObject::connect(&FSocket, &QSslSocket::readyRead, [this] { FProtocol.PutData(FSocket.readAll()); });
    // Errors are recorded but not ignored, so a certificate that fails verification still ends the
    // handshake.
    QObject::connect(&FSocket, &QSslSocket::sslErrors,
                     [this](const QList<QSslError>& errors) { FSslErrors.append(errors); });
}

bool TTestImspClient::Connect(quint16 port)
{
    // Applied here and not in the constructor, so that changes made through Tls() count.
    FSocket.setSslConfiguration(FTls);
    FSocket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    // The unconnected state ends the wait at once when the handshake is refused.
    WaitUntil(
        [this] { return FSocket.isEncrypted() || FSocket.state() == QAbstractSocket::UnconnectedState; },
        WaitMs);
    return FSocket.isEncrypted();
}

bool TTestImspClient::WaitForDisconnect()
{
    return WaitUntil([this] { return FSocket.state() == QAbstractSocket::UnconnectedState; }, WaitMs);
}

void TTestImspClient::Send(qint32 ptc, const QByteArray& body)
{
    // Clearing the low 16 bits of the code gives its group: 0x00120034 belongs to 0x00120000.
    FSocket.write(TZOLProtocol::MakePacket(ptc & ~0xFFFF, ptc, QByteArrayView(body)));
}

void TTestImspClient::SendParams(qint32 ptc, const TVqJson& params)
{
    TVqJson body;
    body.Put("params", params);
    Send(ptc, body.ToUtf8());
}

std::unique_ptr<TZOLPacket> TTestImspClient::Take(qint32 ptc)
{
    if (!WaitUntil([this, ptc] { return Holds(ptc); }, WaitMs))
        return nullptr;
    // The wait has just seen such a packet, so the search finds one and erase gets a valid
    // position.
    const auto found = std::find_if(FReceived.begin(), FReceived.end(),
                                    [ptc](const TReceived& received) { return received.PTC == ptc; });
    auto packet = std::make_unique<TZOLPacket>();
    packet->SetPTG(found->PTG);
    packet->SetPTC(found->PTC);
    packet->SetBody(found->Body);
    FReceived.erase(found);
    return packet;
}

bool TTestImspClient::Holds(qint32 ptc) const
{
    return std::any_of(FReceived.cbegin(), FReceived.cend(),
                       [ptc](const TReceived& received) { return received.PTC == ptc; });
}

QString SourceTreePath(const QString& relativePath)
{
    // This source lies two folders below the root of the tree, hence the two steps up.
    return QFileInfo(QStringLiteral(__FILE__))
        .dir()
        .absoluteFilePath(QStringLiteral("../../") + relativePath);
}

TTestHttpsAnswer HttpsGet(const QSslCertificate& ca, quint16 port, const QByteArray& target)
{
    return httpsExchange(ca, port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
}

TTestHttpsAnswer HttpsPost(const QSslCertificate& ca, quint16 port, const QByteArray& target,
                           const QByteArray& form)
{
    return HttpsPostBody(ca, port, target, "application/x-www-form-urlencoded", form);
}

TTestHttpsAnswer HttpsPostBody(const QSslCertificate& ca, quint16 port, const QByteArray& target,
                               const QByteArray& contentType, const QByteArray& body)
{
    // The length counts the bytes of the body, not its characters.
    return httpsExchange(ca, port,
                         "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + contentType +
                             "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
}
