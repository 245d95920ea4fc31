#include "untChatView.h"

#include <QWidget>

#include <utility>

namespace {

IChatView* chatFrame = nullptr;

} // namespace

TChatViewHooks& ChatViewHooks()
{
    static TChatViewHooks hooks;
    return hooks;
}

IChatView* ChatFrame()
{
    return chatFrame;
}

void SetChatFrame(IChatView* frame)
{
    chatFrame = frame;
}

void FreeChatFrame()
{
    IChatView* frame = std::exchange(chatFrame, nullptr);
    if (!frame)
        return;
    QWidget* widget = frame->Widget();
    widget->hide();
    widget->deleteLater();
}

void FreeChatWindow(IChatView& window)
{
    delete window.Widget();
}
