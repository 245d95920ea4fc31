#include "untChatItemPainter.h"

// The picture area, the file box, the link preview box and the link notice: not painted
// yet, so those parts of a row stay empty.

void TChatItemPainter::DrawPictureArea(TCBChatItem& row, QPainter& canvas) {}

void TChatItemPainter::DrawFileBox(TCBChatItem& row, QPainter& canvas, bool own) {}

void TChatItemPainter::DrawSitePreview(TCBChatItem& row, QPainter& canvas) {}

void TChatItemPainter::DrawLinkNotice(TCBChatItem& row, QPainter& canvas) {}
