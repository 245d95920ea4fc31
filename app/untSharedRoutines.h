#pragma once

// The shared routines by topic; callers may include the topic they use.
#include "untChannelRoomJson.h"
#include "untChatWindows.h"
#include "untControlLooks.h"
#include "untDisplayNames.h"
#include "untImageRoutines.h"
#include "untMessageDialogs.h"
#include "untQuoteText.h"
#include "untRoomAnchors.h"
#include "untStockMarks.h"
#include "untTextAndHtml.h"
#include "untUsageEvents.h"
