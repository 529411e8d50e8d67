// What the line monitor page's pictures share: the program's window
// and its Line window side by side, each under a title bar of its own
// (offscreen windows have no frame).
#pragma once

#include "line_window.h"
#include "form.h"

#include <QPainter>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <cstdio>

inline QImage LineShotFramed(QWidget* w)
{
    const QPixmap body = w->grab();
    const int bar = 22;
    QImage img(body.width() + 2, body.height() + bar + 1, QImage::Format_RGB32);
    img.fill(QColor(90, 90, 96));
    QPainter p(&img);
    p.drawPixmap(1, bar, body);
    p.setPen(Qt::white);
    QFont f = w->font();
    f.setPixelSize(12);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(8, 0, img.width() - 16, bar), Qt::AlignVCenter | Qt::AlignLeft, w->windowTitle());
    return img;
}

inline bool LineShotBeside(QWidget* program, QWidget* line, const QString& path)
{
    const QImage a = LineShotFramed(program), b = LineShotFramed(line);
    const int gap = 12;
    QImage img(gap + a.width() + gap + b.width() + gap, gap + std::max(a.height(), b.height()) + gap,
               QImage::Format_RGB32);
    img.fill(QColor(220, 222, 226));
    QPainter p(&img);
    p.drawImage(gap, gap, a);
    p.drawImage(gap + a.width() + gap, gap, b);
    p.end();
    const bool ok = img.save(path, "PNG");
    std::printf("%s: %s\n", ok ? "picture" : "could not write", path.toUtf8().constData());
    return ok;
}

// Ctrl+L's window, as wide as asked beside the form and as tall as it opens
// (twenty rows), with what the record holds.
inline winlib::LineWindow* LineShotOpen(winlib::TForm& form, int width)
{
    auto* monitor = form.findChild<winlib::LineMonitor*>("LineMonitor");
    monitor->Action()->trigger();
    winlib::LineWindow* w = monitor->Window();
    w->resize(width, std::max({form.height(), 420, w->height()}));
    QTest::qWait(2 * winlib::LineWindow::PullIntervalMs);
    w->findChild<QTableView*>("LineTable")->scrollToBottom();
    return w;
}
