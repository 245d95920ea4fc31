#pragma once

#include "TestServerProcess.h"
#include "untAccountWindows.h"
#include "untProgramSession.h"
#include "untToast.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TMainHandler;

using TStepTimers = std::shared_ptr<std::vector<class TStepTimer*>>;

// Toast timers that fire only when the test says so. A toast freed after its
// test ended still finds the list its timers are in.
class TStepTimer : public TToastTimer
{
public:
    explicit TStepTimer(TStepTimers timers);
    ~TStepTimer() override;
    void Start(int) override { FActive = true; }
    void Stop() override { FActive = false; }
    bool IsActive() const override { return FActive; }

private:
    TStepTimers FTimers;
    bool FActive = false;
};

// The first argument as the login window finds it; ending the program is counted.
class TTestSignInState : public ISignInState
{
public:
    QString PendingArgument() const override { return Argument; }
    void SetPendingArgument(const QString& argument) override { Argument = argument; }
    void QuitProgram() override { ++Quits; }

    QString Argument;
    int Quits = 0;
};

// The account windows, except that while RecordScreens is set the screens asked
// for are written down ("screen parameter stayOnTop") instead of opened.
class TTestAccountWindows : public TAccountWindows
{
public:
    using TAccountWindows::TAccountWindows;
    void ShowScreen(const QString& screen, const QString& parameter, bool stayOnTop) override
    {
        if (!RecordScreens) {
            TAccountWindows::ShowScreen(screen, parameter, stayOnTop);
            return;
        }
        Screens.append(QStringLiteral("%1 %2 %3").arg(screen, parameter).arg(stayOnTop));
    }

    bool RecordScreens = false;
    QStringList Screens;
};

// While it lives: toasts run on step timers, and message dialogs are answered
// at once with Answer, their texts kept.
class TWindowTestKit
{
public:
    TWindowTestKit();
    ~TWindowTestKit();

    // Runs the current toast's timers until it is gone (its completion runs).
    void FinishToast();

    int Answer = 1; // mrOk
    QStringList DialogTexts;

private:
    TStepTimers FTimers = std::make_shared<std::vector<TStepTimer*>>();
};

// qirra-testserver and the real core library; the address configuration and
// the TLS trust point at the server.
class TAccountSession
{
public:
    TAccountSession();
    ~TAccountSession();

    // Starts the server; false when it did not come up.
    bool Start();
    // Signs in and waits for the login answer; false when it did not come.
    bool SignIn(const QString& userId, const QString& password);
    TMainHandler& Handler() { return *FHandler; }
    TestServerProcess& Server() { return FServer; }

private:
    TestServerProcess FServer;
    std::unique_ptr<TMainHandler> FHandler;
};
