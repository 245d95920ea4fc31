#pragma once

#include <QString>

#include <functional>

class QWidget;

// What the sign-in windows reach in the windows built elsewhere (sign-up,
// recovery, SNS sign-in) and in the main window. A window whose hook is empty
// stays as it is instead of hiding itself for a screen that never comes.
struct TSignInHooks
{
    // The main window's first command-line argument, kept until sign-in.
    std::function<QString()> PendingArgument;
    std::function<void()> ClearPendingArgument;
    // The sign-up window on its id-and-password screen, owned by the login window.
    std::function<void(QWidget* owner)> ShowRegister;
    // A screen of the account window ("pnlMainFindID", "pnlMain4", ...).
    std::function<void(const QString& screen, const QString& parameter, bool stayOnTop)> ShowScreen;
    // SNS sign-in: Naver 0, Kakao 1, Google 2, Facebook 3, Apple 4.
    std::function<void(int provider)> ShowSNSAuth;
    // Ends the program; QCoreApplication::quit when empty.
    std::function<void()> Terminate;
};

TSignInHooks& SignInHooks();
