#pragma once

#include <QString>

// What the main window does with a link handed to it (a second start's
// argument or the first argument of this one).
enum class TDeepLinkAction
{
    Ignore,
    // "merrow://tarn/find_password...": the login window's password-reset screen.
    ResetPassword,
    // "merrow://join?l=<short id>" while signed in: the open room's profile card.
    ShowJoinRoom
};

struct TDeepLink
{
    TDeepLinkAction Action = TDeepLinkAction::Ignore;
    // The short room id of a join link.
    QString Parameter;
};

// Only reads the text: a link is data, never run.
TDeepLink ClassifyDeepLink(const QString& link, bool signedIn);

// A stock record's "code,name"; a missing part is empty.
struct TStockHandOver
{
    QString Code;
    QString Name;
};
TStockHandOver ParseStockHandOver(const QString& text);

// A reset link while signed in signs the user out first, so it asks.
QString ResetLinkQuestion();
