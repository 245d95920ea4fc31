/*
 * Shows the user's alert keywords in a list and turns clicks and key presses into requests to the
 * messaging server. Adding and deleting never touch the rows directly: a request goes out, and the
 * rows are rebuilt from the keyword text of the next list packet. A successful add therefore
 * triggers a new list request. Painting a row also records where its buttons lie, and the event
 * filter on the list's viewport uses hits on those buttons to choose the cursor and to start a
 * delete.
 */
#include "untKeywordFrame.h"

#include "VqButton.h"
#include "ZOLPacketCodes.h"
#include "untSessionUser.h"
#include "untToast.h"
#include "untTypes.h"
#include "untUiFonts.h"
#include "untVqListView.h"
#include "untZOLPacket.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int RowHeight = 30;
constexpr int ButtonSlotHeight = 25;
// Key shared by the row's button and the hit test in ListReleased; the caption the user sees is
// set separately.
const QString DeleteButton = QStringLiteral("delete");
const QColor LineColor(0xD5, 0xD5, 0xD5);

QFont rowFont()
{
    // The point size set next replaces the size given to KoreanFont, so only the other font
    // properties carry over.
    QFont font = KoreanFont(12);
    font.setPointSize(9);
    return font;
}

// The keyword left, the buttons right-aligned from 5 pixels before the edge.
void drawKeywordRow(QPainter& canvas, TVqListItemEx& row, const TRowPaintState& state)
{
    const QRect& rect = state.Rect;
    canvas.save();
    canvas.fillRect(rect, Qt::white);
    canvas.setFont(rowFont());
    canvas.setPen(Qt::black);
    const QRect textRect = rect.adjusted(15, 0, -75, 0);
    const QString text = canvas.fontMetrics().elidedText(row.text(0), Qt::ElideRight, textRect.width());
    canvas.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);

    // QRect::right() is the last pixel inside, hence the + 1. In a row 300 wide and 30 high at
    // 0,0, right is 295 and top is 2; a caption 24 wide gives a box 44 wide from x 251, and the
    // next button to the left would end at 247.
    int right = rect.right() + 1 - 5;
    const int top = rect.y() + (rect.height() - ButtonSlotHeight) / 2;
    const TVqStringList& buttons = row.ButtonList();
    for (int index = buttons.Count() - 1; index >= 0; --index) {
        // Buttons with an icon_index are neither drawn nor given a rectangle here, and take up no
        // room.
        const TVqStringItem& button = *buttons.GetData(index);
        if (!button.GetValues(u"icon_index").isEmpty())
            continue;
        const QString caption = button.GetValues(u"caption");
        const int width = canvas.fontMetrics().horizontalAdvance(caption) + 20;
        const QRect box(right - width, top, width, ButtonSlotHeight);
        canvas.setRenderHint(QPainter::Antialiasing);
        canvas.setPen(LineColor);
        canvas.setBrush(Qt::white);
        // The half-pixel inset puts the one-pixel antialiased outline on pixel centres, so it
        // stays sharp and inside the box.
        canvas.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 2.5, 2.5);
        canvas.setRenderHint(QPainter::Antialiasing, false);
        canvas.setPen(Qt::black);
        canvas.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, caption);
        row.SetButtonRect(button.Key(), box);
        right = box.left() - 4;
    }
    canvas.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), LineColor);
    canvas.restore();
}

TVqButton* makeButton(QWidget* parent, const char* name, const QString& caption, quint32 face,
                      const QColor& text)
{
    TVqButton* button = NewColorButton(parent, name, caption, face, text);
    button->setFixedHeight(34);
    return button;
}

} // namespace

QStringList SplitKeywordText(const QString& text)
{
    QStringList keywords;
    // Trimming comes before unquoting, so blanks inside the quotes survive. The item "a ""b"""
    // becomes a "b", while a bare pair of quotes ends up empty and is dropped. The size check
    // keeps a single quote character from counting as both the opening and the closing one.
    for (QString item : text.split(u'\t', Qt::SkipEmptyParts)) {
        item = item.trimmed();
        if (item.size() >= 2 && item.startsWith(u'"') && item.endsWith(u'"'))
            item = item.mid(1, item.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
        if (!item.isEmpty())
            keywords.append(item);
    }
    return keywords;
}

// Members are initialised in the order the class declares them; lvKeyword must stay declared
// before pnlEmpty, which takes it as its parent.
TFrameKeyWord::TFrameKeyWord(QWidget* owner)
    : TZOLFrame(owner), lblTitle(new QLabel(QStringLiteral("키워드 편집"), this)),
      btnClose(makeButton(this, "btnClose", QStringLiteral("✕"), 0xFFFFFF, Qt::black)),
      lblListCaption(new QLabel(QStringLiteral("키워드 목록 (0/20)"), this)), edtKeyword(new QLineEdit(this)),
      lblLength(new QLabel(QStringLiteral("0/20"), this)),
      btnAdd(makeButton(this, "btnAdd", QStringLiteral("추가"), 0x825846, Qt::white)),
      lvKeyword(new TVqListView(this)),
      pnlEmpty(new QLabel(QStringLiteral("등록된 키워드가 없습니다."), lvKeyword)),
      btnOK(makeButton(this, "btnOK", QStringLiteral("확인"), 0x825846, Qt::white))
{
    setObjectName(QStringLiteral("FrameKeyWord"));
    resize(370, 487);
    setAutoFillBackground(true);
    // The selector matches the class name, so renaming the class without changing this text loses
    // the border; the child widgets are not matched by it.
    setStyleSheet(QStringLiteral("TFrameKeyWord { background: white; border: 1px solid #D5D5D5; }"));
    setFont(KoreanFont(12));
    lblTitle->setFont(KoreanFont(15, true));
    btnClose->setFixedSize(34, 34);
    edtKeyword->setObjectName(QStringLiteral("edtKeyword"));
    edtKeyword->setMaxLength(MaxKeywordLength);
    edtKeyword->setPlaceholderText(QStringLiteral("키워드를 입력해주세요."));
    edtKeyword->setFixedHeight(34);
    edtKeyword->installEventFilter(this);
    btnAdd->setFixedWidth(60);
    btnAdd->setEnabled(false);
    lvKeyword->setObjectName(QStringLiteral("lvKeyword"));
    lvKeyword->setSelectionMode(QAbstractItemView::NoSelection);
    lvKeyword->SetRowPainter(drawKeywordRow);
    // Mouse events of an item view arrive at its viewport, so a filter on lvKeyword itself would
    // miss them.
    lvKeyword->viewport()->installEventFilter(this);
    pnlEmpty->setObjectName(QStringLiteral("pnlEmpty"));
    pnlEmpty->setAlignment(Qt::AlignCenter);
    pnlEmpty->setStyleSheet(QStringLiteral("color: #A9A9A9;"));
    btnOK->setFixedWidth(120);

    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(lblTitle, 1);
    titleRow->addWidget(btnClose);
    auto* inputRow = new QHBoxLayout;
    inputRow->setSpacing(6);
    inputRow->addWidget(edtKeyword, 1);
    inputRow->addWidget(lblLength);
    inputRow->addWidget(btnAdd);
    auto* bottomRow = new QHBoxLayout;
    bottomRow->addStretch(1);
    bottomRow->addWidget(btnOK);
    bottomRow->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 12, 20, 16);
    layout->setSpacing(10);
    layout->addLayout(titleRow);
    layout->addLayout(inputRow);
    layout->addWidget(lblListCaption);
    layout->addWidget(lvKeyword, 1);
    layout->addLayout(bottomRow);

    connect(edtKeyword, &QLineEdit::textChanged, this, &TFrameKeyWord::InputChanged);
    connect(btnAdd, &TVqButton::OnClick, this, &TFrameKeyWord::AddClicked);
    connect(btnOK, &TVqButton::OnClick, this, &TFrameKeyWord::OkFree);
    connect(btnClose, &TVqButton::OnClick, this, &TFrameKeyWord::Close);
    // FKeywords is still empty here, so this shows the empty notice and a count of 0 until the
    // first answer arrives.
    ShowKeywords();
    RequestKeywords();
}

void TFrameKeyWord::OnPacket(const TZOLPacket& packet)
{
    switch (packet.PTC()) {
    case PTC_IMS_USER_KEYWORD_ADD: {
        const QString result = packet.Json().GetString("result");
        if (result == u"success") {
            RequestKeywords();
            btnAdd->setEnabled(false);
        } else if (result == u"exceed") {
            Toast::MakeText(QStringLiteral("키워드는 20개까지 등록 가능합니다."), window(), ToastDelay);
            // The rows on display decide: with 20 of them the button and the field go off, with 19
            // both are on.
            const bool room = lvKeyword->topLevelItemCount() < MaxKeywords;
            btnAdd->setEnabled(room);
            edtKeyword->setEnabled(room);
        } else if (result == u"exist") {
            Toast::MakeText(QStringLiteral("이미 등록된 키워드입니다."), window(), ToastDelay);
        }
        break;
    }
    // Either packet carries the whole list, which replaces the previous one rather than being
    // merged into it.
    case PTC_IMS_USER_KEYWORD_LIST:
    case PTC_IMS_USER_RECV_KEYWORD_LIST:
        FKeywords = packet.GetJsonParamValues("keywords");
        ShowKeywords();
        break;
    default:
        break;
    }
}

QStringList TFrameKeyWord::ShownKeywords() const
{
    QStringList keywords;
    for (int index = 0; index < lvKeyword->topLevelItemCount(); ++index)
        keywords.append(lvKeyword->topLevelItem(index)->text(0));
    return keywords;
}

// The index must belong to an existing row, since the item is used without a null check. The row
// stays until a list packet rebuilds the rows.
void TFrameKeyWord::DeleteRow(int index)
{
    TVqJson params;
    params.Put("userId", SessionUserId()).Put("keyword", lvKeyword->topLevelItem(index)->text(0));
    SendUserCommand(PTC_IMS_USER_KEYWORD_DELETE, params);
}

bool TFrameKeyWord::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edtKeyword && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The untrimmed text is tested, so a field holding only blanks still reaches AddClicked
        // and gets its toast, while Enter in an empty field goes on to the base class.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !edtKeyword->text().isEmpty()) {
            AddClicked();
            return true;
        }
    } else if (watched == lvKeyword->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            const QPoint point = static_cast<QMouseEvent*>(event)->position().toPoint();
            const TVqListItemEx* row = lvKeyword->RowAt(point);
            const bool overButton = row && !row->Hit(point.x(), point.y()).isEmpty();
            // Moves are not consumed, so the list still gets them after the cursor is set.
            lvKeyword->viewport()->setCursor(overButton ? Qt::PointingHandCursor : Qt::ArrowCursor);
        } else if (event->type() == QEvent::MouseButtonRelease) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton && ListReleased(mouse->position().toPoint()))
                return true;
        }
    }
    return TZOLFrame::eventFilter(watched, event);
}

void TFrameKeyWord::resizeEvent(QResizeEvent* event)
{
    TZOLFrame::resizeEvent(event);
    PlaceEmptyPanel();
}

void TFrameKeyWord::RequestKeywords()
{
    TVqJson params;
    params.Put("userId", SessionUserId());
    SendUserCommand(PTC_IMS_USER_KEYWORD_LIST, params);
}

// Rebuilds all rows from FKeywords. Clearing deletes the old items, so a row pointer must not be
// kept across a list packet.
void TFrameKeyWord::ShowKeywords()
{
    lvKeyword->BeginUpdate();
    lvKeyword->clear();
    for (const QString& keyword : SplitKeywordText(FKeywords)) {
        auto* row = new TVqListItemEx(lvKeyword);
        row->setText(0, keyword);
        row->setSizeHint(0, QSize(0, RowHeight));
        row->AddButton(DeleteButton, QStringLiteral("삭제"));
    }
    const int count = lvKeyword->topLevelItemCount();
    // At the limit the field is locked, and a later list with fewer than 20 keywords unlocks it
    // again.
    edtKeyword->setEnabled(count < MaxKeywords);
    pnlEmpty->setVisible(count == 0);
    PlaceEmptyPanel();
    lblListCaption->setText(QStringLiteral("키워드 목록 (%1/%2)").arg(count).arg(MaxKeywords));
    lvKeyword->EndUpdate();
}

void TFrameKeyWord::InputChanged()
{
    // The counter follows the trimmed text that would be sent, while the field's own limit counts
    // blanks too: two letters with a blank on each side show 2/20 but use 4 of the 20 places.
    const QString trimmed = edtKeyword->text().trimmed();
    btnAdd->setEnabled(!trimmed.isEmpty());
    lblLength->setText(QStringLiteral("%1/%2").arg(trimmed.size()).arg(MaxKeywordLength));
}

void TFrameKeyWord::AddClicked()
{
    const QString keyword = edtKeyword->text().trimmed();
    if (keyword.isEmpty()) {
        Toast::MakeText(QStringLiteral("키워드를 입력해주세요."), window(), ToastDelay);
        return;
    }
    TVqJson params;
    params.Put("userId", SessionUserId()).Put("keyword", keyword);
    SendUserCommand(PTC_IMS_USER_KEYWORD_ADD, params);
    // Clearing emits textChanged, so InputChanged disables the add button and resets the counter
    // before the server has answered.
    edtKeyword->clear();
}

bool TFrameKeyWord::ListReleased(const QPoint& point)
{
    const TVqListItemEx* row = lvKeyword->RowAt(point);
    // Only a hit on the delete button counts as handled; for a release elsewhere the false result
    // lets the event filter pass the event on.
    if (!row || row->Hit(point.x(), point.y()) != DeleteButton)
        return false;
    DeleteRow(lvKeyword->indexOfTopLevelItem(const_cast<TVqListItemEx*>(row)));
    return true;
}

// The notice is in no layout, so it has to be centred again whenever the frame is resized or the
// rows are rebuilt. It is a child of the list, so the list's own coordinates apply: in a 300 by
// 200 list, a 100 by 20 label moves to 149 - 49 = 100 and 99 - 9 = 90.
void TFrameKeyWord::PlaceEmptyPanel()
{
    pnlEmpty->adjustSize();
    const QRect area = lvKeyword->rect();
    pnlEmpty->move(area.center() - pnlEmpty->rect().center());
}
