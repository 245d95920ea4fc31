#pragma once

#include <QString>

class TVqJson;

// The signed-in user as the windows reach it through the core library.

// The signed-in user's id as the core library reports it; empty without a session.
QString SessionUserId();
// A request of the user group (PTG 0x30000) with the object as its "params";
// false when the core library refused it.
bool SendUserCommand(qint32 ptc, const TVqJson& params);
