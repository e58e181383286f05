#include "runtime/qt/progress_delegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QRegion>
#include <QStyle>
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "runtime/report_list.h"

namespace quillet {
namespace {

constexpr int AnimationMs = 50;
constexpr double BusyPeriodMs = 1600.0;  // once across and back

// A colour's relative luminance, as contrast ratios between colours are reckoned.
double Luminance(const QColor& colour) {
    const auto linear = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

// Black or white, whichever stands out more from `background`.
QColor ReadableOn(const QColor& background) {
    const double l = Luminance(background);
    return (l + 0.05) / 0.05 >= 1.05 / (l + 0.05) ? QColor(Qt::black) : QColor(Qt::white);
}

// The share of a known total done, as "42%" (rounded down: 100% only once all is there);
// empty while the total is unknown.
QString Figure(const ReportList::Progress& progress) {
    if (progress.total <= 0) return {};
    const std::int64_t done = std::clamp<std::int64_t>(progress.bytes, 0, progress.total);
    return QString::number(done * 100 / progress.total) + u'%';
}

// `text`, then a blank and `figure`; where both do not fit into `width`, the text is shortened
// so that the figure still shows whole.
QString JoinFitting(const QString& text, const QString& figure, const QFontMetrics& metrics,
                    int width) {
    if (text.isEmpty()) return figure;
    const QString tail = u' ' + figure;
    const QString whole = text + tail;
    if (metrics.horizontalAdvance(whole) <= width) return whole;
    return metrics.elidedText(text, Qt::ElideRight, width - metrics.horizontalAdvance(tail)) + tail;
}

}  // namespace

ProgressDelegate::ProgressDelegate(int progressRole, QColor barColor, QObject* parent)
    : QStyledItemDelegate(parent), progressRole_(progressRole), barColor_(barColor) {
    clock_.start();
    busyPhase_ = [this] {
        // A triangle wave: left to right, then back.
        const double t =
            std::fmod(static_cast<double>(clock_.elapsed()), BusyPeriodMs) / BusyPeriodMs;
        return t < 0.5 ? t * 2 : 2 - t * 2;
    };
    animation_.setInterval(AnimationMs);
    connect(&animation_, &QTimer::timeout, this, &ProgressDelegate::Animate);
}

void ProgressDelegate::SetBusyPhase(std::function<double()> phase) {
    busyPhase_ = std::move(phase);
}

void ProgressDelegate::Animate() {
    // A viewport that no longer paints a busy bar stops the animation after one more frame.
    const auto* view = qobject_cast<const QAbstractItemView*>(busyViewport_.data());
    busyViewport_ = nullptr;
    if (view) {
        view->viewport()->update();
    } else {
        animation_.stop();
    }
}

QString ProgressDelegate::ShownText(const QModelIndex& index) const {
    const QString text = index.data(Qt::DisplayRole).toString();
    const QVariant value = index.data(progressRole_);
    if (!value.canConvert<ReportList::Progress>()) return text;
    const QString figure = Figure(value.value<ReportList::Progress>());
    if (figure.isEmpty()) return text;
    return text.isEmpty() ? figure : text + u' ' + figure;
}

void ProgressDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const QVariant value = index.data(progressRole_);
    if (!value.canConvert<ReportList::Progress>()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const ReportList::Progress progress = value.value<ReportList::Progress>();

    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();

    // The cell's background and selection first, the bar on it, the text on top.
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &item, painter, widget);

    const QRect area = option.rect.adjusted(1, 1, -1, -1);
    QRect bar;
    if (progress.total > 0) {
        const double share = std::clamp(
            static_cast<double>(progress.bytes) / static_cast<double>(progress.total), 0.0, 1.0);
        bar = QRect(area.left(), area.top(), static_cast<int>(std::lround(area.width() * share)),
                    area.height());
    } else {
        const int width = std::max(1, static_cast<int>(std::lround(area.width() * BusyShare)));
        const double phase = std::clamp(busyPhase_ ? busyPhase_() : 0.0, 0.0, 1.0);
        const int left =
            area.left() + static_cast<int>(std::lround((area.width() - width) * phase));
        bar = QRect(left, area.top(), width, area.height());
        if (widget) {
            busyViewport_ = widget;
            if (!animation_.isActive()) animation_.start();
        }
    }
    if (bar.width() > 0) painter->fillRect(bar, barColor_);

    // The text on top, with the share done after it, in two parts: beside the bar in the
    // row's own text colour (the selection's on a selected row), on the bar in black or white,
    // whichever stands out from the bar. One colour for both would be lost on one of them.
    QStyleOptionViewItem text = item;
    text.backgroundBrush = Qt::NoBrush;
    const QString figure = Figure(progress);
    if (!figure.isEmpty()) {
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const int width =
            style->subElementRect(QStyle::SE_ItemViewItemText, &text, widget).width() - 2 * margin;
        text.text = JoinFitting(text.text, figure, text.fontMetrics, width);
    }
    const QPalette::ColorGroup group =
        text.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
    const QColor beside = text.palette.color(
        group, text.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text);
    // The selection is already painted.
    text.state &= ~(QStyle::State_Selected | QStyle::State_MouseOver);
    const auto drawText = [&](const QRegion& clip, const QColor& colour) {
        if (clip.isEmpty()) return;
        painter->save();
        painter->setClipRegion(clip, Qt::IntersectClip);
        text.palette.setColor(QPalette::Text, colour);
        style->drawControl(QStyle::CE_ItemViewItem, &text, painter, widget);
        painter->restore();
    };
    drawText(QRegion(option.rect).subtracted(QRegion(bar)), beside);
    if (bar.width() > 0) drawText(QRegion(bar), ReadableOn(barColor_));
}

}  // namespace quillet
