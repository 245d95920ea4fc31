#pragma once

#include <QPoint>
#include <QRect>

#include <vector>

// One character cell of a laid-out message text.
class TChar
{
public:
    // Relative to the top-left corner of the row's text box R[0].
    const QRect& Rect() const { return FRect; }
    void SetRect(const QRect& value) { FRect = value; }
    char16_t Char() const { return FChar; }
    void SetChar(char16_t value) { FChar = value; }
    bool Selected() const { return FSelected; }
    void SetSelected(bool value) { FSelected = value; }
    bool IsURL() const { return FIsURL; }
    void SetIsURL(bool value) { FIsURL = value; }
    bool IsLink() const { return FIsLink; }
    void SetIsLink(bool value) { FIsLink = value; }
    bool IsStock() const { return FIsStock; }
    void SetIsStock(bool value) { FIsStock = value; }
    bool IsUserTag() const { return FIsUserTag; }
    void SetIsUserTag(bool value) { FIsUserTag = value; }
    bool IsKeyword() const { return FIsKeyword; }
    void SetIsKeyword(bool value) { FIsKeyword = value; }
    // 1-based position in the laid-out text; 0 in system lines.
    qint32 Index() const { return FIndex; }
    void SetIndex(qint32 value) { FIndex = value; }
    // For stock cells: the ordinal of the stock match.
    qint32 Tag() const { return FTag; }
    void SetTag(qint32 value) { FTag = value; }
    // A character of several code units (an emoji, a letter with its marks) is
    // one grapheme cluster: its first cell holds the cluster's width and
    // length, the cells of its other code units are empty and have length 0.
    qint32 ClusterLength() const { return FClusterLength; }
    void SetClusterLength(qint32 value) { FClusterLength = value; }

private:
    QRect FRect;
    char16_t FChar = 0;
    bool FSelected = false;
    bool FIsURL = false;
    bool FIsLink = false;
    bool FIsStock = false;
    bool FIsUserTag = false;
    bool FIsKeyword = false;
    qint32 FIndex = 0;
    qint32 FTag = 0;
    qint32 FClusterLength = 1;
};

// The cells of a row's text, held by value: a layout fills it without an
// allocation per character. A cell's address holds until the next layout.
class TChatList
{
public:
    int Count() const { return int(FItems.size()); }
    bool IsEmpty() const { return FItems.empty(); }
    TChar& operator[](int index) { return FItems[size_t(index)]; }
    const TChar& operator[](int index) const { return FItems[size_t(index)]; }
    std::vector<TChar>::iterator begin() { return FItems.begin(); }
    std::vector<TChar>::iterator end() { return FItems.end(); }
    std::vector<TChar>::const_iterator begin() const { return FItems.begin(); }
    std::vector<TChar>::const_iterator end() const { return FItems.end(); }

    TChar& Add() { return FItems.emplace_back(); }
    void Reserve(int count) { FItems.reserve(size_t(count)); }
    void Clear() { FItems.clear(); }

    void ClearSelection();
    // List index of the first / last selected cell, -1 when none.
    int GetFirstSelIndex() const;
    int GetLastSelIndex() const;
    // Every cell whose Index lies in [sIndex, eIndex] becomes selected, and
    // with it the rest of its grapheme cluster; nothing happens when either is -1.
    void Select(int sIndex, int eIndex);
    // The first cell in list order whose rectangle holds P (relative to R[0]'s
    // top-left corner), or null.
    TChar* CharAtPos(const QPoint& P);
    // The marked run around the cell: the unbroken stretch of link and
    // link-tag cells, or of the cells of the same stock match; empty when the
    // cell carries none of these marks or is not in the list.
    QString URLAtChr(const TChar* chr) const;
    // The characters of the selected cells; a selected line feed gives CR LF.
    QString SelectedText() const;
    // The text of the grapheme cluster that starts at the cell; empty for the
    // other cells of a cluster and for control characters.
    QString CellText(int index) const;

private:
    std::vector<TChar> FItems;
};
