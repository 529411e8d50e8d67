// The red lines the programs say why in (TReasonLine): as much
// of the reason as the line's room holds, cut with "…", and a "more…" that
// says the whole is a click away (and in the tooltip).
#include "reason_line.h"

#include "dialogs.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

namespace winlib {

TReasonLine::TReasonLine(QWidget* parent) : QLabel(parent)
{
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTextFormat(Qt::PlainText);
}

QString TReasonLine::MoreText()
{
    return QCoreApplication::translate("TReasonLine", "more…");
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

void TReasonLine::SetLinesOfRoom(int n)
{
    linesOfRoom_ = std::max(1, n);
    const QMargins m = contentsMargins();
    setFixedHeight(linesOfRoom_ * QFontMetrics(font()).lineSpacing() + m.top() + m.bottom() + 1);
    // Whatever width the layout gives: the text wraps and cuts to it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setMinimumWidth(QFontMetrics(font()).horizontalAdvance(MoreText()) * 3);
}

TReasonLine::Fitted TReasonLine::Layout(int lastWidth) const
{
    Fitted f;
    const QString t = text();
    if (t.isEmpty())
        return f;
    const QFontMetrics fm(font());
    const QRect room = contentsRect();
    const int width = std::max(1, room.width());
    const int lines = std::max(1, room.height() / std::max(1, fm.lineSpacing()));
    QTextLayout layout(t, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (f.Lines.size() == lines - 1) {
            // The last line there is room for takes the rest, cut to fit.
            const QString rest = t.mid(line.textStart()).simplified();
            const QString shown = fm.elidedText(rest, Qt::ElideRight, std::max(1, lastWidth));
            f.Cut = shown != rest;
            f.Lines << shown;
            break;
        }
        f.Lines << t.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return f;
}

TReasonLine::Fitted TReasonLine::Fit() const
{
    const QRect room = contentsRect();
    const int width = std::max(1, room.width());
    Fitted f = Layout(width);
    if (f.Lines.isEmpty() || (!f.Cut && whole_ == text()))
        return f;
    // There is more than the lines show: "more…" says so, after the last
    // line, on a line of its own where there is one to spare, or in room
    // the last line gives up for it.
    const QFontMetrics fm(font());
    const int sign = fm.horizontalAdvance(MoreText());
    const int gap = fm.horizontalAdvance(QChar(' '));
    const int spacing = fm.lineSpacing();
    const int lines = std::max(1, room.height() / std::max(1, spacing));
    const auto after = [&](Fitted& g) {
        const int row = int(g.Lines.size()) - 1;
        const int x = g.Lines.back().isEmpty() ? 0 : fm.horizontalAdvance(g.Lines.back()) + gap;
        g.More = QRect(room.left() + x, room.top() + row * spacing, sign, spacing);
    };
    if (!f.Cut) {
        if (fm.horizontalAdvance(f.Lines.back()) + gap + sign <= width) {
            after(f);
            return f;
        }
        if (f.Lines.size() < lines) {
            f.More = QRect(room.left(), room.top() + int(f.Lines.size()) * spacing, sign, spacing);
            return f;
        }
    }
    Fitted g = Layout(width - gap - sign);
    after(g);
    return g;
}

QStringList TReasonLine::ShownLines() const
{
    return Fit().Lines;
}

bool TReasonLine::Cut() const
{
    return Fit().Cut;
}

bool TReasonLine::MoreShown() const
{
    return !Fit().More.isEmpty();
}

QRect TReasonLine::MoreRect() const
{
    return Fit().More;
}

void TReasonLine::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(palette().color(foregroundRole()));
    p.setFont(font());
    const QFontMetrics fm(font());
    const QRect room = contentsRect();
    const Fitted f = Fit();
    int y = room.top() + fm.ascent();
    for (const QString& line : f.Lines) {
        p.drawText(QPoint(room.left(), y), line);
        y += fm.lineSpacing();
    }
    if (!f.More.isEmpty()) {
        // Drawn as a link is: it is one.
        QFont link = font();
        link.setUnderline(true);
        p.setFont(link);
        p.setPen(palette().color(QPalette::Link));
        p.drawText(QPoint(f.More.left(), f.More.top() + fm.ascent()), MoreText());
    }
}

void TReasonLine::mouseReleaseEvent(QMouseEvent* e)
{
    QLabel::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && !whole_.isEmpty() &&
        MoreShown())
        ShowNote(this, whole_);
}

void TReasonLine::resizeEvent(QResizeEvent* e)
{
    QLabel::resizeEvent(e);
    UpdateCursor();
}

void TReasonLine::changeEvent(QEvent* e)
{
    QLabel::changeEvent(e);
    if (e->type() == QEvent::LanguageChange || e->type() == QEvent::FontChange) {
        if (linesOfRoom_ > 0 && e->type() == QEvent::FontChange)
            SetLinesOfRoom(linesOfRoom_);
        UpdateCursor();
        update();
    }
}

void TReasonLine::UpdateCursor()
{
    // A hand where a click shows more.
    if (!text().isEmpty() && MoreShown())
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

}  // namespace winlib
