#pragma once

#include <QString>

// Texts a chat view builds from what another user sent: a sender chooses names
// freely, so what becomes HTML is escaped here.

// The gift toast's HTML, with the sender's name and the points as text.
QString GiftToastText(const QString& senderName, const QString& point);
