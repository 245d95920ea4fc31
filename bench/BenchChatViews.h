#pragma once

#include "ChatViewFakes.h"
#include "untChatViewServices.h"

// What a bench's room registry reaches for views and notices: the tests' fakes,
// with the notice windows not built, as in the program. Declared before the
// registry, so it outlives it.
struct TBenchChatViews
{
    TChatViewServices Services() { return {Fakes.Factory, Fakes.Tile, Fakes.Notices, NoticeWindows}; }

    TFakeChatViews Fakes;
    TUnbuiltChatNoticeWindows NoticeWindows;
};
