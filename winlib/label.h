// The classic label: a caption the label sizes itself to.
#pragma once

#include <QLabel>

namespace winlib {

class TLabel : public QLabel {
public:
    using QLabel::QLabel;
    void SetCaption(const QString& caption);
    QString Caption() const { return text(); }
};

}  // namespace winlib
