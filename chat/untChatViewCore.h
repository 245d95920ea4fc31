#pragma once

#include "untChatDownload.h"
#include "untChatGif.h"
#include "untChatHistory.h"
#include "untChatHistoryReceiver.h"
#include "untChatItemPainter.h"
#include "untChatMentions.h"
#include "untChatPictureQueue.h"
#include "untChatReadMarks.h"
#include "untChatSearch.h"
#include "untChatSendComposer.h"
#include "untChatUpload.h"

#include <QMetaObject>
#include <QString>

#include <functional>
#include <memory>

class QColor;
class QWidget;
class TCBChatItem;
class TCBListItem;
class TChatRoomHandler;
class TChatRoomState;
class TChatViewBody;
class TZOLPacket;

// The cores behind a chat view body, wired to it: the message list follows the
// history model row for row, the input box and the send button follow the
// receiver and the send buffer. Either host (the chat window, the embedded view)
// owns one and forwards the registry's and the broadcasts' calls here.
class TChatViewCore
{
public:
    // toast shows a notice over the host; chatForm is the view whose window flashes for a message.
    TChatViewCore(TChatRoomState& state, TChatRoomHandler& rooms, TChatViewBody& body, QWidget* chatForm,
                  std::function<void(const QString& text, int ms)> toast,
                  std::unique_ptr<IChatReadTimer> timer = std::make_unique<TChatReadTimer>());
    ~TChatViewCore();
    TChatViewCore(const TChatViewCore&) = delete;
    TChatViewCore& operator=(const TChatViewCore&) = delete;

    TChatHistory& History() { return FHistory; }
    TChatReadMarks& ReadMarks() { return FReadMarks; }
    TChatHistoryReceiver& Receiver() { return FReceiver; }
    TChatComposer& Composer() { return FComposer; }
    TChatMentions& Mentions() { return FMentions; }
    TChatSearch& Search() { return FSearch; }
    TChatDownload& Download() { return FDownload; }
    TChatUpload& Upload() { return FUpload; }
    TChatPictureQueue& Pictures() { return FPictures; }
    const TChatUpload& Upload() const { return FUpload; }

    // A broadcast: a refused room creation stays with the composer, which keeps the messages.
    void OnBroadcastPacket(const TZOLPacket& packet);
    // The send button with the input box's text: once it went out, the box
    // empties and the list goes to its bottom.
    void Submit(const QString& text);
    void SetInputEnabled(bool enabled);
    // The header picture for a user id or photo key (empty: the room's own picture).
    void ShowRoomPicture(const QString& key);
    // The view's colour: the body's, and the one bubbles are outlined against.
    void SetBackgroundColor(const QColor& color);

private:
    void WirePainter(TChatRoomState& state, TChatRoomHandler& rooms);
    void WireList();
    void WireNoticeWindows();
    void WireFiles(const std::function<void(const QString& text, int ms)>& toast, QWidget* chatForm);
    void InsertRows(int index, int count);
    void ResetRows();
    void ShowRow(TCBListItem& item, int index);
    // The list's row of a message; null when it is not loaded.
    TCBChatItem* RowOf(const QString& chatId) const;

    TChatRoomState& FState;
    TChatRoomHandler& FRooms;
    TChatViewBody& FBody;
    TChatHistory FHistory;
    TChatReadMarks FReadMarks;
    TChatHistoryReceiver FReceiver;
    TChatComposer FComposer;
    TChatItemPainter FPainter;
    TChatGifPlayback FGifPlayback;
    TChatMentions FMentions;
    TChatSearch FSearch;
    TChatUpload FUpload;
    TChatDownload FDownload;
    TChatPictureQueue FPictures;
    QMetaObject::Connection FScrollTop;
    QMetaObject::Connection FCopyKey;
};
