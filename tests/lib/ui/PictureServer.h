/*
 * Serves canned HTTP replies to tests over the loopback address and makes the picture bytes for
 * them. Each socket's input is gathered until the blank line that ends the headers; then the
 * target is recorded and the current status and body are sent. It all runs in Qt signal handlers,
 * so the test needs a running event loop.
 */
#pragma once

#include <QBuffer>
#include <QByteArrayList>
#include <QHash>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>

// Picture bytes of one colour in a format Qt can write (PNG, JPEG).
inline QByteArray PictureBytes(const QSize& size, const char* format, const QColor& colour = Qt::darkCyan)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Answers every request on 127.0.0.1 with one status and body, then closes.
class PictureServer
{
public:
    PictureServer()
    {
        // No port is given, so the system picks a free one and Url reads it back.
        FServer.listen(QHostAddress::LocalHost);
        QObject::connect(&FServer, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = FServer.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(*socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QString Url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(FServer.serverPort()).arg(path);
    }
    void SetReply(int status, const QByteArray& body)
    {
        FStatus = status;
        FBody = body;
    }
    int Requests() const { return static_cast<int>(FTargets.size()); }
    // Path and query of every request, in order.
    const QByteArrayList& Targets() const { return FTargets; }

private:
    void answer(QTcpSocket& socket)
    {
        // Headers may arrive in pieces, so the bytes wait here per socket between signals.
        QByteArray& request = FPending[&socket];
        request += socket.readAll();
        if (!request.contains("\r\n\r\n"))
            return;
        // "GET /a?b=1 HTTP/1.1" gives "/a?b=1"; value() yields an empty array if there is no
        // second part.
        FTargets.append(request.split(' ').value(1));
        // This ends the life of what request refers to, so the target is taken first.
        FPending.remove(&socket);
        socket.write("HTTP/1.1 " + QByteArray::number(FStatus) + " X\r\nContent-Length: " +
                     QByteArray::number(FBody.size()) + "\r\nConnection: close\r\n\r\n" + FBody);
        socket.disconnectFromHost();
    }

    QTcpServer FServer;
    QHash<QTcpSocket*, QByteArray> FPending;
    int FStatus = 200;
    QByteArray FBody;
    QByteArrayList FTargets;
};
