#pragma once

#include "AccountTestKit.h"
#include "EventWait.h"
#include "TestServerProcess.h"
#include "VqHTTP.h"
#include "untAddressConfig.h"
#include "untMainHandler.h"
#include "untProperties.h"
#include "untSharedRoutines.h"
#include "untToast.h"
#include "untVqLogger.h"
#include "untZOLForm.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// A fresh data root (QIRRA_HOME) for one test: the settings object and the log
// writer (at every level) point into it, and everything is put back after.
class TSignInDataRoot
{
public:
    TSignInDataRoot()
        : FHadHome(qEnvironmentVariableIsSet("QIRRA_HOME")), FOldHome(qgetenv("QIRRA_HOME")),
          FOldLogDir(Logger().Dir()), FOldLogLevel(Logger().LogLevel())
    {
        qputenv("QIRRA_HOME", Dir.path().toUtf8());
        Properties() = TProperties();
        Logger().SetDir(Dir.filePath(QStringLiteral("logs")));
        Logger().SetLogLevel(0xF);
    }
    ~TSignInDataRoot()
    {
        if (FHadHome)
            qputenv("QIRRA_HOME", FOldHome);
        else
            qunsetenv("QIRRA_HOME");
        Properties() = TProperties();
        Logger().SetDir(FOldLogDir);
        Logger().SetLogLevel(FOldLogLevel);
    }

    QTemporaryDir Dir;

private:
    bool FHadHome;
    QByteArray FOldHome;
    QString FOldLogDir;
    TEventTypes FOldLogLevel;
};

// Windows of the sign-in folder with the real core library behind them. The
// addresses point at a closed loopback port until a test starts the server;
// ending the program and the message dialogs are recorded, not done.
class SignInWindows : public testing::Test
{
protected:
    SignInWindows() : FOldAddresses(AddressConfig())
    {
        AddressConfig().VqsAddress = QStringLiteral("127.0.0.1:1:ssl");
        AddressConfig().ApiUrl = QStringLiteral("https://127.0.0.1:1");
        AddressConfig().TlsCaFile.clear();
        SetDialogPresenter([this](TfmDialog& dialog) {
            Dialogs.push_back(dialog.MessageText());
            return int(mrOk);
        });
    }
    ~SignInWindows() override
    {
        Toast::CloseToast();
        ZOLFormList().CloseAllForm();
        SetDialogPresenter({});
        DispatchData().ClearSignIn();
        AddressConfig() = FOldAddresses;
    }

    // The loopback servers, with every address and the CA pointed at them.
    void StartServer()
    {
        ASSERT_TRUE(Server.Start());
        ASSERT_TRUE(TrustExtraCaFile(Server.CaFile()));
        AddressConfig().VqsAddress = QString::fromStdString(Server.ServerList());
        AddressConfig().ApiUrl = QStringLiteral("https://127.0.0.1:%1").arg(Server.HttpPort());
        AddressConfig().FileUrl = AddressConfig().ApiUrl + QStringLiteral("/file/api");
        AddressConfig().TlsCaFile = Server.CaFile();
    }

    // A form POST to one of the test server's routes.
    bool PostToServer(const QString& path, const QList<std::pair<QString, QString>>& fields)
    {
        TVqHTTP http;
        http.SetBlockMode(true);
        http.SetURL(AddressConfig().ApiAddress(path));
        for (const auto& [name, value] : fields)
            http.AddData(name, value);
        http.RequestHTTPData();
        return http.Success();
    }

    TSignInDataRoot Root;
    TMainHandler Handler{std::make_unique<TMessengerClient>(QStringLiteral(ZOLCORE_LIBRARY))};
    TestServerProcess Server;
    std::vector<QString> Dialogs;
    TTestSignInState State;
    TTestAccountWindows Account{State};
    // How often the program was ended.
    const int& Terminations = State.Quits;

private:
    TAddressConfig FOldAddresses;
};
