#include "untChatItemPainter.h"

// Button, card, channel, note and reply rows: not painted yet, so such rows show only
// what the ordinary painters draw around them (footer, photo and name).

void TChatItemPainter::DrawButtonMessage(TCBChatItem& row, QPainter& canvas) {}

void TChatItemPainter::DrawCardMessage(TCBChatItem& row, QPainter& canvas) {}

void TChatItemPainter::DrawChannelMessage(TCBChatItem& row, QPainter& canvas) {}

void TChatItemPainter::DrawNoteMessage(TCBChatItem& row, QPainter& canvas) {}

void TChatItemPainter::DrawReplyMessage(TCBChatItem& row, QPainter& canvas) {}
