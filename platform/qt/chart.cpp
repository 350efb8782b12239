// The bar chart control of the Qt backend: a plain widget that paints labelled bars with QPainter
// (the statistics dialog's daily counts of a month). Kept apart from forms.cpp, which only asks it
// for the widget of a ControlKind::BarChart.
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "platform/qt/qt_ui.h"

namespace platform {
namespace qtui {
namespace {

// Fixed colours: the chart must read the same in every theme, and the picked bar must stand out
// from the others whatever the selection colour of the theme is.
const QColor kBarColour(0x4a, 0x86, 0xc8);
const QColor kPickedColour(0xe0, 0x7b, 0x39);

QString Q(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// The top of the value axis: the least of 1, 2, 5 times a power of ten that is not below `v`, so
// that the axis reads in round figures.
uint64_t RoundedTop(uint64_t v) {
    if (v <= 1) {
        return 1;
    }
    uint64_t power = 1;
    while (power <= UINT64_MAX / 10 && power * 10 < v) {
        power *= 10;
    }
    for (uint64_t step : {uint64_t{1}, uint64_t{2}, uint64_t{5}, uint64_t{10}}) {
        if (power <= UINT64_MAX / step && power * step >= v) {
            return power * step;
        }
    }
    return v;  // beyond the last round figure that fits: the value itself
}

class BarChart : public QWidget {
  public:
    BarChart(QWidget* parent, int minChars, int minLines) : QWidget(parent) {
        const QFontMetrics fm(font());
        least_ = QSize(std::max(minChars, 20) * std::max(1, fm.averageCharWidth()),
                       std::max(minLines, 6) * fm.lineSpacing());
        setMinimumSize(least_);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

    QSize sizeHint() const override { return least_; }

    void SetBars(std::vector<ChartBar> bars) {
        bars_ = std::move(bars);
        update();
    }
    const std::vector<ChartBar>& Bars() const { return bars_; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, false);
        const QPalette& pal = palette();
        p.fillRect(rect(), pal.color(QPalette::Base));
        p.setPen(pal.color(QPalette::Mid));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        if (bars_.empty()) {
            return;
        }
        const QFontMetrics fm = fontMetrics();
        uint64_t most = 0;
        for (const ChartBar& b : bars_) {
            most = std::max(most, b.value);
        }
        const uint64_t top = RoundedTop(most);
        const QString topText = QString::number(top);
        const int left = fm.horizontalAdvance(topText) + 10;
        const int right = 8;
        const int above = fm.height() + 4;  // room for the picked bar's value
        const int below = fm.height() + 6;  // the bar labels
        const QRect plot(left, above, width() - left - right, height() - above - below);
        if (plot.width() < 4 || plot.height() < 4) {
            return;
        }
        const QColor text = pal.color(QPalette::Text);
        // The value axis: 0, the middle (when round) and the top, with faint guide lines.
        QColor guide = pal.color(QPalette::Mid);
        guide.setAlpha(90);
        std::vector<uint64_t> marks = {0, top};
        if (top % 2 == 0) {
            marks.insert(marks.begin() + 1, top / 2);
        }
        for (uint64_t m : marks) {
            const int y =
                plot.bottom() -
                static_cast<int>(std::llround(static_cast<double>(m) / top * plot.height()));
            p.setPen(m == 0 ? pal.color(QPalette::Mid) : guide);
            p.drawLine(plot.left(), y, plot.right(), y);
            p.setPen(text);
            p.drawText(QRect(0, y - fm.height() / 2, left - 6, fm.height()),
                       Qt::AlignRight | Qt::AlignVCenter, QString::number(m));
        }
        // Bars, and their labels thinned out so that they never run into one another.
        const int n = static_cast<int>(bars_.size());
        const double slot = static_cast<double>(plot.width()) / n;
        int widest = 1;
        for (const ChartBar& b : bars_) {
            widest = std::max(widest, fm.horizontalAdvance(Q(b.label)));
        }
        const int labelStep = std::max(1, static_cast<int>(std::ceil((widest + 6) / slot)));
        const int barWidth = std::max(1, static_cast<int>(slot * 0.7));
        for (int i = 0; i < n; ++i) {
            const ChartBar& b = bars_[static_cast<size_t>(i)];
            const int x = plot.left() + static_cast<int>(i * slot + (slot - barWidth) / 2);
            const int h =
                static_cast<int>(std::llround(static_cast<double>(b.value) / top * plot.height()));
            if (h > 0) {
                p.fillRect(QRect(x, plot.bottom() - h + 1, barWidth, h),
                           b.highlighted ? kPickedColour : kBarColour);
            }
            const int centre = x + barWidth / 2;
            p.setPen(text);
            if (i % labelStep == 0) {
                p.drawText(QRect(centre - widest, plot.bottom() + 3, 2 * widest, fm.height()),
                           Qt::AlignHCenter | Qt::AlignTop, Q(b.label));
            }
            if (b.highlighted) {
                const QString v = QString::number(b.value);
                const int w = fm.horizontalAdvance(v);
                const int vx = std::clamp(centre - w / 2, 0, std::max(0, width() - w));
                p.drawText(QRect(vx, plot.bottom() - h - fm.height() - 2, w, fm.height()),
                           Qt::AlignCenter, v);
            }
        }
    }

  private:
    QSize least_;
    std::vector<ChartBar> bars_;
};

}  // namespace

QWidget* MakeBarChart(const ControlTemplate& c, QWidget* parent) {
    return new BarChart(parent, c.width, c.height);
}

bool ChartWidgetBars(const QWidget* w, std::vector<ChartBar>* bars) {
    const auto* chart = dynamic_cast<const BarChart*>(w);
    if (!chart) {
        return false;
    }
    *bars = chart->Bars();
    return true;
}

}  // namespace qtui

void ChartSetBars(Form* f, int id, const std::vector<ChartBar>& bars) {
    const ControlRec* c = qtui::FindControl(f, id);
    if (auto* chart = c ? dynamic_cast<qtui::BarChart*>(c->widget) : nullptr) {
        chart->SetBars(bars);
    }
}

}  // namespace platform
