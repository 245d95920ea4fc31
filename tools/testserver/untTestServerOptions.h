#pragma once

#include "untTestCommunity.h"
#include "untTestHttpServer.h"
#include "untTestRelay.h"

#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

struct TTestServerOptions
{
    QString HelpText; // set: print it and stop
    QString DataFile; // empty: only the generated community
    std::optional<TTestCommunitySize> Community;
    QString CertDir;
    QString WwwDir; // empty: no static files
    QHostAddress Host = QHostAddress(QHostAddress::LocalHost);
    quint16 AddressPort = 0; // 0: a free port
    quint16 ImspPort = 0;
    quint16 HttpPort = 0;
    quint16 RelayPort = 0;
    int RelayLimit = TestRelayDefaultLimit; // 0 refuses every register
    // What a client that stalls may hold up before its connection is dropped.
    std::chrono::milliseconds HandshakeTimeout = TestServerHandshakeTimeout;
    std::chrono::milliseconds RequestTimeout = TestHttpRequestTimeout;
    std::chrono::milliseconds RelayIdleTimeout = TestRelayDefaultIdleTimeout;
};

// Reads "--data FILE | --generate USERS,ROOMS (or both) --cert-dir DIR
// [--host 127.0.0.1] [--port N] [--imsp-port N] [--http-port N] [--www DIR]
// [--relay-port N] [--relay-limit N] [--handshake-timeout MS]
// [--request-timeout MS] [--relay-idle-timeout MS]", or
// "--help", from the arguments as the program got them (its name first). A host
// that is not a loopback address, and a --www that is no folder, are refused.
// Without --www the folder "www" beside the data file is served when it exists.
// Null with the reason in error otherwise.
std::optional<TTestServerOptions> ParseTestServerOptions(const QStringList& arguments, QString& error);

// "HOST:PORT", an IPv6 host in brackets.
QString EndpointText(const QHostAddress& host, quint16 port);
