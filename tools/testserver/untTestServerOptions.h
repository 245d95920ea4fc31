#pragma once

#include "untTestCommunity.h"
#include "untTestRelay.h"

#include <QHostAddress>
#include <QString>
#include <QStringList>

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
};

// Reads "--data FILE | --generate USERS,ROOMS (or both) --cert-dir DIR
// [--host 127.0.0.1] [--port N] [--imsp-port N] [--http-port N] [--www DIR]
// [--relay-port N] [--relay-limit N]", or
// "--help", from the arguments as the program got them (its name first). A host
// that is not a loopback address, and a --www that is no folder, are refused.
// Without --www the folder "www" beside the data file is served when it exists.
// Null with the reason in error otherwise.
std::optional<TTestServerOptions> ParseTestServerOptions(const QStringList& arguments, QString& error);

// "HOST:PORT", an IPv6 host in brackets.
QString EndpointText(const QHostAddress& host, quint16 port);
