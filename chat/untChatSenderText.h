#pragma once

#include <QString>

// Texts a chat view takes from what another user sent. A sender chooses names,
// attachment members and message types freely, so what becomes a file name is
// checked and what becomes HTML is escaped here.

// A name usable as one file in a folder of ours: not empty, no folder part, not
// "." or "..", no control or bidirectional formatting characters.
bool IsPlainFileName(const QString& name);
// A sender's file name for display: control and bidirectional formatting
// characters (which can disguise an extension) removed.
QString DisplayFileName(const QString& name);
// The gift toast's HTML, with the sender's name and the points as text.
QString GiftToastText(const QString& senderName, const QString& point);
