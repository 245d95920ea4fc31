#pragma once

#include "untVqJSON.h"
#include "untVqListView.h"

#include <QString>
#include <QStringList>

// One of the settings window's user lists (hidden buddies, blocked buddies,
// users whose notes are blocked): a row per user with one button that lifts
// the state. Filled from the server's list answers; rows go only when the
// server confirms.
class TConfigUserList : public TVqListView
{
    Q_OBJECT

public:
    static constexpr int UserRowTag = 12;
    static constexpr int UserRowHeight = 55;

    // A sorted list orders its rows by name, then id (case-insensitive).
    TConfigUserList(const QString& buttonCaption, bool sorted, QWidget* parent = nullptr);

    // Set when the list's answer arrived, whatever it held.
    bool Loaded() const { return FLoaded; }
    void SetLoaded(bool loaded) { FLoaded = loaded; }

    // The rows become the elements of the array ("userId", "userName").
    void Refill(const TJsonValue& users);
    void RemoveByKeyId(const QString& keyId);
    void RemoveByUserId(const QString& userId);
    QStringList UserIds() const;

Q_SIGNALS:
    // The row's button was clicked.
    void LiftClicked(const QString& keyId, const QString& userId);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void AddUser(const QString& userId, const QString& userName);
    void SortRows();
    void RemoveRows(const std::function<bool(const TVqListItemEx&)>& matches);
    // The button under the point of a user row, outside its photo; empty when none.
    QString ButtonAt(const QPoint& point, TVqListItemEx** row) const;

    QString FButtonCaption;
    bool FSorted;
    bool FLoaded = false;
};
