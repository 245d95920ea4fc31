/*
 * Stands in for a drawing surface and keeps a list of texts and filled rectangles instead of
 * pixels. A QPainter opened on the recorder gets its paint engine, which remembers the current pen
 * and brush from state updates and stamps their colours on each item drawn. Tests paint first,
 * then query the lists, which stay in drawing order. Pixmaps, paths and polygons leave no trace.
 */
#pragma once

#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QStringList>
#include <QTextItem>

#include <gtest/gtest.h>

// What a painter wrote: each text with its colour and style at its baseline point, and
// each rectangle it filled.
struct TDrawnText
{
    QString Text;
    QPointF At;
    // Comes from rgb(), which sets alpha to 255, so a translucent pen is recorded as opaque.
    QRgb Color = 0;
    bool Underline = false;
    bool Bold = false;
    // -1 when the font's size was set in points.
    int PixelSize = 0;
};

struct TDrawnFill
{
    QRectF Rect;
    // Comes from rgba(), so alpha is kept and counts in Filled().
    QRgb Color = 0;
};

class TPaintRecorder : public QPaintDevice
{
public:
    QPaintEngine* paintEngine() const override { return &FEngine; }
    const QList<TDrawnText>& Drawn() const { return FEngine.Texts; }
    const QList<TDrawnFill>& Fills() const { return FEngine.Fills; }
    QStringList Texts() const
    {
        QStringList texts;
        for (const TDrawnText& each : FEngine.Texts)
            texts.append(each.Text);
        return texts;
    }
    // The first drawing of the text; fails the test when there is none.
    TDrawnText Find(const QString& text) const
    {
        for (const TDrawnText& each : FEngine.Texts) {
            if (each.Text == text)
                return each;
        }
        // A non-fatal failure: the test runs on with an empty TDrawnText.
        ADD_FAILURE() << "not drawn: " << text.toStdString();
        return {};
    }
    bool Filled(const QRect& rect, QRgb color) const
    {
        for (const TDrawnFill& each : FEngine.Fills) {
            // Both must match exactly. One fill that covers the area, or two that make it up
            // together, do not count.
            if (each.Rect == QRectF(rect) && each.Color == color)
                return true;
        }
        return false;
    }

protected:
    // A fixed surface of 1000 by 1000 at 96 dpi, so font and layout sizes do not depend on the
    // machine's screen.
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
        case PdmHeight:
            return 1000;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    struct TEngine : QPaintEngine
    {
        // Claiming all features makes QPainter hand its calls over directly instead of emulating
        // some of them through other primitives.
        TEngine() : QPaintEngine(AllFeatures) {}
        // The lists are not cleared here, so several painters in a row add to the same record.
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        // Transforms and clips are not kept, so recorded positions are the ones passed to the
        // engine. The dirty flags matter: a pen or brush that has not changed keeps its last
        // value.
        void updateState(const QPaintEngineState& state) override
        {
            if (state.state() & DirtyPen)
                Pen = state.pen();
            if (state.state() & DirtyBrush)
                Brush = state.brush();
        }
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPath(const QPainterPath&) override {}
        // Underlines come as lines; the engine's defaults would turn lines and polygons into each other.
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawRects(const QRect* rects, int count) override
        {
            for (int i = 0; i < count; ++i)
                Fills.append({QRectF(rects[i]), Brush.color().rgba()});
        }
        void drawRects(const QRectF* rects, int count) override
        {
            for (int i = 0; i < count; ++i)
                Fills.append({rects[i], Brush.color().rgba()});
        }
        void drawTextItem(const QPointF& p, const QTextItem& item) override
        {
            if (item.text().isEmpty())
                return;
            Texts.append({item.text(), p, Pen.color().rgb(), item.font().underline(), item.font().bold(),
                          item.font().pixelSize()});
        }
        Type type() const override { return User; }

        QPen Pen;
        QBrush Brush;
        QList<TDrawnText> Texts;
        QList<TDrawnFill> Fills;
    };

    // Mutable because paintEngine() is const but must return an engine that can be changed.
    mutable TEngine FEngine;
};
