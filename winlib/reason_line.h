// Small text that says why something failed, in words often longer than the
// room a window leaves for them: shown over as many lines as its height
// holds, broken between words (or anywhere in a long device path), and
// what still does not fit cut with "…". Where the whole reason holds more
// than is shown, a "more…" at the end of the last line says so, and a click
// on the line shows all of it in a box whose text can be selected and
// copied (the command that mends a port's permissions, for one). The text
// is its accessible name, whole; the whole reason is its tooltip.
//
// In a dialog's layout: SetLinesOfRoom(n) gives it the height of n lines
// and lets the layout decide its width.
#pragma once

#include <QLabel>
#include <QRect>
#include <QString>
#include <QStringList>

namespace winlib {

class TReasonLine : public QLabel {
public:
    explicit TReasonLine(QWidget* parent);
    // Shows text; whole, where given, is what the tooltip and the click
    // give (text otherwise).
    void SetReason(const QString& text, const QString& whole = QString());
    QString Whole() const { return whole_; }
    // The height of n lines in the line's font; any width.
    void SetLinesOfRoom(int n);
    // The lines as drawn (without the "more…"), whether they leave any of
    // the text out, and whether the "more…" is drawn and where.
    QStringList ShownLines() const;
    bool Cut() const;
    bool MoreShown() const;
    QRect MoreRect() const;
    // The sign's words, in the user's language.
    static QString MoreText();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    struct Fitted {
        QStringList Lines;
        bool Cut = false;
        QRect More;  // empty when there is nothing more
    };
    Fitted Fit() const;
    Fitted Layout(int lastWidth) const;
    void UpdateCursor();
    QString whole_;
    int linesOfRoom_ = 0;
};

}  // namespace winlib
