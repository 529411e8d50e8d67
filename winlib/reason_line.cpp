// The red lines the programs say why in (TReasonLine in winlib.h): as much
// of the reason as the line's room holds, cut with "…", the whole a tooltip
// and a click away.
#include "winlib.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

namespace winlib {

TReasonLine::TReasonLine(QWidget* parent) : QLabel(parent)
{
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTextFormat(Qt::PlainText);
}

void TReasonLine::SetReason(const QString& text, const QString& whole)
{
    whole_ = whole.isEmpty() ? text : whole;
    setText(text);
    setToolTip(whole_);
    setAccessibleDescription(whole_);
    UpdateCursor();
    update();
}

QStringList TReasonLine::Fit(bool* cut) const
{
    if (cut)
        *cut = false;
    const QString t = text();
    if (t.isEmpty())
        return {};
    const QFontMetrics fm(font());
    const QRect room = contentsRect();
    const int width = std::max(1, room.width());
    const int lines = std::max(1, room.height() / std::max(1, fm.lineSpacing()));
    QTextLayout layout(t, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList out;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (out.size() == lines - 1) {
            // The last line there is room for takes the rest, cut to fit.
            const QString rest = t.mid(line.textStart()).simplified();
            const QString shown = fm.elidedText(rest, Qt::ElideRight, width);
            if (cut)
                *cut = shown != rest;
            out << shown;
            break;
        }
        out << t.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return out;
}

QStringList TReasonLine::ShownLines() const
{
    return Fit(nullptr);
}

bool TReasonLine::Cut() const
{
    bool cut = false;
    Fit(&cut);
    return cut;
}

void TReasonLine::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(palette().color(foregroundRole()));
    p.setFont(font());
    const QFontMetrics fm(font());
    const QRect room = contentsRect();
    int y = room.top() + fm.ascent();
    for (const QString& line : ShownLines()) {
        p.drawText(QPoint(room.left(), y), line);
        y += fm.lineSpacing();
    }
}

void TReasonLine::mouseReleaseEvent(QMouseEvent* e)
{
    QLabel::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && !whole_.isEmpty() &&
        (Cut() || whole_ != text()))
        ShowNote(this, whole_);
}

void TReasonLine::resizeEvent(QResizeEvent* e)
{
    QLabel::resizeEvent(e);
    UpdateCursor();
}

void TReasonLine::UpdateCursor()
{
    // A hand where a click shows more.
    if (!text().isEmpty() && (whole_ != text() || Cut()))
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

}  // namespace winlib
