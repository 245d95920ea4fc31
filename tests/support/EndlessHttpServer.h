#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <thread>

// A hostile HTTP server on 127.0.0.1 whose answers never end: after a 200 head
// (with a Content-Length when one is announced) it sends "x" as fast as the
// client takes it or, with a pause, one byte after each pause, until the client
// hangs up. It runs on a thread of its own, so it goes on sending while the
// test's thread is busy. One connection at a time.
class EndlessHttpServer
{
public:
    explicit EndlessHttpServer(qint64 announcedLength, std::chrono::milliseconds pause = {},
                               QByteArray contentType = "text/html");
    ~EndlessHttpServer();
    EndlessHttpServer(const EndlessHttpServer&) = delete;
    EndlessHttpServer& operator=(const EndlessHttpServer&) = delete;

    // "http://127.0.0.1:<port>" + path.
    QString Url(const QString& path) const;
    // Bytes handed to the network so far.
    qint64 BytesSent() const { return FBytesSent.load(); }
    // Connections the client has hung up.
    int HungUp() const { return FHungUp.load(); }

private:
    void serve();
    void answer(int connection);
    bool writeAll(int connection, const QByteArray& bytes);

    const QByteArray FHead;
    const std::chrono::milliseconds FPause;
    int FListener = -1;
    quint16 FPort = 0;
    std::atomic<bool> FStop = false;
    std::atomic<qint64> FBytesSent = 0;
    std::atomic<int> FHungUp = 0;
    std::thread FThread;
};
