#pragma once

#include <QGraphicsScene>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QtCharts/QChart>
#include <vector>

#include "plot_data.h"

namespace ondalis {

// The picture of a record: stacked panels sharing one time axis (shaft speed; battery
// voltage and current; modulation index; phase advance and offset), each command sent
// drawn as a vertical line through all of them and labelled in the top one.
class RecordChart {
public:
    RecordChart(const PlotData& data, const QString& title);

    QGraphicsScene& scene() { return scene_; }
    const QList<QChart*>& panels() const { return panels_; }
    // Lays the panels out to fill `size`; their plot areas share left and right edges, so
    // one x is one time in every panel.
    void setSize(QSizeF size);

private:
    QChart* addPanel(const QString& unit);
    void addSeries(QChart* panel, const QString& name, const QList<QPointF>& points, QColor colour,
                   bool rightAxis = false);
    void placeMarks();

    PlotData data_;
    QString title_;
    QGraphicsScene scene_;
    QList<QChart*> panels_;
    QGraphicsSimpleTextItem* heading_ = nullptr;
    std::vector<QGraphicsItem*> marks_;
    QSizeF size_;
};

}  // namespace ondalis
