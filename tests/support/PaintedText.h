#pragma once
// The lines of text a widget paints, as it paints them (cut, elided): a
// paint device whose engine keeps each run of text it is given instead of
// drawing it, and joins the runs of a line (a path of Latin and Cyrillic
// letters comes in several).

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QWidget>

#include <map>
#include <utility>
#include <vector>

namespace pelmark::test {

class PaintedText : public QPaintDevice {
public:
    // Paints `widget` (and the children in it) once.
    explicit PaintedText(QWidget& widget) : size_(widget.size()) { widget.render(this); }

    // Top to bottom, each line's runs left to right.
    std::vector<QString> lines() const
    {
        std::map<qreal, std::map<qreal, QString>> byLine;
        for (const auto& [at, text] : engine_.runs)
            byLine[at.y()][at.x()] += text;
        std::vector<QString> lines;
        for (const auto& [y, runs] : byLine) {
            lines.emplace_back();
            for (const auto& [x, text] : runs)
                lines.back() += text;
        }
        return lines;
    }
    QPaintEngine* paintEngine() const override { return &engine_; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return size_.width();
        case PdmHeight:
            return size_.height();
        case PdmWidthMM:
            return size_.width() * 254 / 960;
        case PdmHeightMM:
            return size_.height() * 254 / 960;
        case PdmNumColors:
            return 0x7fffffff;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    struct Engine : QPaintEngine {
        Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPath(const QPainterPath&) override {}
        void drawTextItem(const QPointF& at, const QTextItem& item) override { runs.emplace_back(at, item.text()); }
        Type type() const override { return QPaintEngine::User; }
        std::vector<std::pair<QPointF, QString>> runs;
    };
    mutable Engine engine_;
    QSize size_;
};

}  // namespace pelmark::test
