#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

#include "widgets/colors.h"
#include "widgets/layout_font.h"
#include "widgets/panel_frame.h"

namespace ondalis {

// Raised caption: horizontal, centred, with a light edge up-left and a dark edge down-right
// so it stands out of the panel, in the common frame; inside the frame the group box shows
// through.
class TRotLabel : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        QString caption;
        QColor color = colors::kRed;
        QFont font = layoutFont(QStringLiteral("Arial"), 16, true);
        QColor highlight = colors::kWhite;  // drawn one pixel up and to the left
        QColor shadow = colors::kBlack;     // drawn one pixel down and to the right
        PanelFrame frame{};  // its background is never painted: the label is transparent
    };

    explicit TRotLabel(const Settings& settings, QWidget* parent = nullptr);

    QString caption() const { return settings_.caption; }
    const Settings& settings() const { return settings_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void drawFrame(QPainter& p) const;
    void drawCaption(QPainter& p, const QPoint& offset, const QColor& color) const;

    Settings settings_;
};

}  // namespace ondalis
