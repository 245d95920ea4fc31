#pragma once

#include <QFont>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QDragMoveEvent;
class QDropEvent;
class TButtonControl;

// One removable chip of a TButtonControl. Composers derive their own chips from it.
class TButtonItem : public QWidget
{
    Q_OBJECT

public:
    explicit TButtonItem(const QString& caption = QString(), const QString& id = QString());

    qint32 Tag() const { return FTag; }
    void SetTag(qint32 value) { FTag = value; }
    const QString& TagStr() const { return FTagStr; }
    void SetTagStr(const QString& value) { FTagStr = value; }
    const QString& Caption() const { return FCaption; }
    void SetCaption(const QString& value);
    const QString& Id() const { return FId; }
    void SetId(const QString& value) { FId = value; }
    // Where the close mark was last drawn; empty before that.
    const QRect& CloseRect() const { return FCloseRect; }
    TButtonControl* ButtonControl() const { return FButtonControl; }

    // The default look: panel colour, rounded outline, caption, close mark.
    void DrawDefault(QPainter& canvas);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    friend class TButtonControl;

    qint32 FTag = 0;
    QString FTagStr;
    QString FCaption;
    QString FId;
    QRect FCloseRect;
    QPointer<TButtonControl> FButtonControl;
};

// Lays out removable chips (recipients, posting targets, attachments) in wrapped
// rows inside a panel whose parent is the visible frame. The panel owns the chips
// as their parent; the strip deletes them when they are removed or it ends.
class TButtonControl : public QObject
{
    Q_OBJECT

public:
    // drawDefault starts true; a handler that paints the chip itself clears it.
    using TPaintEvent = std::function<void(TButtonItem& chip, QPainter& canvas, bool& drawDefault)>;
    using TDragOverEvent = std::function<void(TButtonItem& chip, QDragMoveEvent& event)>;
    using TDragDropEvent = std::function<void(TButtonItem& chip, QDropEvent& event)>;

    explicit TButtonControl(QWidget& parentPanel, QObject* parent = nullptr);
    ~TButtonControl() override;

    QWidget* Parent() const { return FParent; }
    int Count() const { return static_cast<int>(FItems.size()); }
    TButtonItem* Items(int index) const { return FItems.at(index); }
    int ItemHeight() const { return FItemHeight; }
    void SetItemHeight(int value) { FItemHeight = value; }
    int ItemGap() const { return FItemGap; }
    void SetItemGap(int value) { FItemGap = value; }
    int LineCount() const { return FLineCount; }
    int MaxLineCount() const { return FMaxLineCount; }
    void SetMaxLineCount(int value) { FMaxLineCount = value; }
    const QFont& Font() const { return FFont; }
    void SetFont(const QFont& value) { FFont = value; }
    const QImage& CloseImage() const { return FCloseImage; }
    void SetCloseImage(const QImage& value) { FCloseImage = value; }
    bool RowMode() const { return FRowMode; }
    void SetRowMode(bool value) { FRowMode = value; }
    bool ReadOnlyMode() const { return FReadOnly; }
    void SetReadOnlyMode(bool value) { FReadOnly = value; }

    void SetOnPaint(TPaintEvent handler) { FOnPaint = std::move(handler); }
    // Chips accept drops only while a drag handler is set.
    void SetOnDragOver(TDragOverEvent handler);
    void SetOnDragDrop(TDragDropEvent handler);

    TButtonItem& Add(std::unique_ptr<TButtonItem> chip);
    void Delete(TButtonItem* chip);
    // The last chip with that id.
    void Delete(const QString& id);
    // Removes every chip without events.
    void Clear();
    void BeginUpdate() { FUpdate = true; }
    void EndUpdate();
    void Redraw();

Q_SIGNALS:
    void OnDelete(TButtonItem* chip);
    void OnPostDelete();
    void OnButtonClick(TButtonItem* chip);
    void OnItemClick(TButtonItem* chip);
    void OnParentVisible();

private:
    friend class TButtonItem;

    void chipClicked(TButtonItem& chip, const QPoint& position);
    void setFrameHeight(int height);
    int textWidth(const QString& text) const;

    QPointer<QWidget> FParent;
    QList<TButtonItem*> FItems;
    int FItemHeight = 24;
    int FItemGap = 4;
    int FLineCount = 1;
    int FMaxLineCount = 4;
    QFont FFont;
    QImage FCloseImage;
    bool FRowMode = false;
    bool FReadOnly = false;
    bool FUpdate = false;
    TPaintEvent FOnPaint;
    TDragOverEvent FOnDragOver;
    TDragDropEvent FOnDragDrop;
};
