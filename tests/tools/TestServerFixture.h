#pragma once

#include "TestImspClient.h"
#include "untTestServer.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

// Tests against a test server on 127.0.0.1 that a test starts from a seed; the
// server stops with the test.
class TestServerFixture : public testing::Test
{
protected:
    // Replaces a running server; the CA stays the same.
    void StartServer(const QByteArray& seed, quint16 addressPort = 0, quint16 imspPort = 0);
    // A client on the messaging server whose hello has arrived.
    std::unique_ptr<TTestImspClient> Connected(quint16 port);
    std::unique_ptr<TTestImspClient> SignedIn(const QString& userId, const QString& password);

    QTemporaryDir FCertDir;
    QSslCertificate FCa;
    std::unique_ptr<TTestServer> FServer;
};

TVqJson LoginParams(const QString& userId, const QString& password);
// The answer's "result".
QString ResultOf(const TZOLPacket& packet);
