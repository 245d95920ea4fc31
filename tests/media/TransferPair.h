#pragma once

#include "EventWait.h"
#include "VqP2PSocket.h"
#include "untFileTransferThread.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

// The two sides of one transfer in one process, as the two windows drive them:
// the peer commands travel through a queued hop (the messaging server), each
// link starts its side's transfer, and the sending side reconnects after a
// broken exchange. Both computers are 127.0.0.1.
struct TTransferSide
{
    explicit TTransferSide(TTransferMode mode) : Transfer(mode)
    {
        QObject::connect(&Transfer, &TFileTransfer::OnEvent, &Transfer,
                         [this](int code, const QString& text) {
                             Events.append({code, text});
                         });
        QObject::connect(&P2P, &TP2PSocket::OnP2PConnect, &P2P, [this](const TPeerLinkPtr& link) {
            ++Links;
            Transfer.SetSocket(link);
            Transfer.Start();
        });
        QObject::connect(&P2P, &TP2PSocket::OnP2PCannot, &P2P, [this] { ++Cannot; });
    }

    bool HasEvent(int code) const
    {
        for (const auto& event : Events) {
            if (event.first == code)
                return true;
        }
        return false;
    }
    QStringList EventTexts(int code) const
    {
        QStringList texts;
        for (const auto& event : Events) {
            if (event.first == code)
                texts << event.second;
        }
        return texts;
    }

    TP2PSocket P2P;
    TFileTransfer Transfer;
    QList<QPair<int, QString>> Events;
    int Links = 0;
    int Cannot = 0;
};

class TTransferPair
{
public:
    // Rewrites a command on its way (a firewall, a lost message); the data it returns travels.
    using TCommandFilter = std::function<QString(const QString& command, const QString& data)>;

    TTransferPair() : Sender(tmSender), Receiver(tmReceiver)
    {
        for (TTransferSide* side : {&Sender, &Receiver}) {
            side->P2P.SetServerPort(8010);
            side->P2P.SenderInfo().PeerAddress = QStringLiteral("127.0.0.1");
            side->P2P.ReceiverInfo().PeerAddress = QStringLiteral("127.0.0.1");
            side->P2P.SetProxyAddress(QString());
        }
        Sender.P2P.SetIsSender(true);
        route(Sender, Receiver);
        route(Receiver, Sender);
        // The sending window reconnects after a broken exchange; the new link resumes.
        QObject::connect(&Sender.Transfer, &TFileTransfer::OnEvent, &Sender.Transfer,
                         [this](int code, const QString&) {
                             if (code != tecSendError || Retries >= MaxRetries)
                                 return;
                             ++Retries;
                             Sender.P2P.SetActive(false);
                             QTimer::singleShot(50, &Sender.P2P, [this] { Sender.P2P.Start(); });
                         });
    }

    void UseRelay(quint16 port)
    {
        for (TTransferSide* side : {&Sender, &Receiver}) {
            side->P2P.SetProxyAddress(QStringLiteral("127.0.0.1"));
            side->P2P.SetProxyPort(port);
        }
    }

    bool Finished(std::chrono::milliseconds timeout = std::chrono::seconds(30))
    {
        return WaitUntil(
            [this] {
                return (Receiver.HasEvent(tecReceiveSuccess) && Sender.HasEvent(tecSendSuccess)) ||
                       Receiver.HasEvent(tecReceiveCancel) || (Sender.Cannot > 0 && Receiver.Cannot > 0);
            },
            timeout);
    }

    TTransferSide Sender;
    TTransferSide Receiver;
    TCommandFilter Filter;
    QStringList Commands; // "from> command data", in order
    int Retries = 0;
    int MaxRetries = 0;

private:
    void route(TTransferSide& from, TTransferSide& to)
    {
        const QString name = &from == &Sender ? QStringLiteral("S") : QStringLiteral("R");
        QObject::connect(
            &from.P2P, &TP2PSocket::OnSendCommand, &to.P2P,
            [this, &to, name](const QString& command, const QString& data) {
                const QString sent = Filter ? Filter(command, data) : data;
                Commands << name + QStringLiteral("> ") + command + u' ' + sent;
                to.P2P.RecvCommand(command, sent);
            },
            Qt::QueuedConnection);
    }
};
